// Writes the qt.conf that the program carries as a resource: every path of the Qt it is built against,
// as that Qt reports it. Qt reads the resource first and then no qt.conf from the program's folder,
// which may be writable by others (it is Quarven's).
// Usage: WriteQtConf OUTPUT_FILE
// Runs without an application object, so that Qt reads no qt.conf beside this tool either.
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>

#include <cstdio>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using Location = QLibraryInfo::LibraryPath;
QString pathOf(Location location) {
    return QLibraryInfo::path(location);
}
#else
using Location = QLibraryInfo::LibraryLocation;
QString pathOf(Location location) {
    return QLibraryInfo::location(location);
}
#endif

struct Entry {
    const char* key;
    Location location;
};

// The keys of qt.conf's [Paths], each Qt's location of the same name and "Path". A key left out would be
// taken relative to Prefix, not as Qt's own.
// clang-format off
#define PATHS_ENTRY(key) {#key, QLibraryInfo::key##Path}
// clang-format on
const Entry entries[] = {
    PATHS_ENTRY(Prefix),
    PATHS_ENTRY(Documentation),
    PATHS_ENTRY(Headers),
    PATHS_ENTRY(Libraries),
    PATHS_ENTRY(LibraryExecutables),
    PATHS_ENTRY(Binaries),
    PATHS_ENTRY(Plugins),
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    PATHS_ENTRY(QmlImports),
#else
    PATHS_ENTRY(Imports),
    PATHS_ENTRY(Qml2Imports),
#endif
    PATHS_ENTRY(ArchData),
    PATHS_ENTRY(Data),
    PATHS_ENTRY(Translations),
    PATHS_ENTRY(Examples),
    PATHS_ENTRY(Tests),
    PATHS_ENTRY(Settings),
};
#undef PATHS_ENTRY

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    const QString output = QFile::decodeName(argv[1]);
    QFile::remove(output);
    QSettings conf(output, QSettings::IniFormat);
    conf.beginGroup("Paths");
    for (const Entry& entry : entries)
        conf.setValue(entry.key, pathOf(entry.location));
    conf.endGroup();
    conf.sync();
    return conf.status() == QSettings::NoError ? 0 : 1;
}
