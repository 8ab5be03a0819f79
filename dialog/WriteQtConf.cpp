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

// The keys of qt.conf's [Paths]. A key left out would be taken relative to Prefix, not as Qt's own.
const Entry entries[] = {
    {"Prefix", QLibraryInfo::PrefixPath},
    {"Documentation", QLibraryInfo::DocumentationPath},
    {"Headers", QLibraryInfo::HeadersPath},
    {"Libraries", QLibraryInfo::LibrariesPath},
    {"LibraryExecutables", QLibraryInfo::LibraryExecutablesPath},
    {"Binaries", QLibraryInfo::BinariesPath},
    {"Plugins", QLibraryInfo::PluginsPath},
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    {"QmlImports", QLibraryInfo::QmlImportsPath},
#else
    {"Imports", QLibraryInfo::ImportsPath},
    {"Qml2Imports", QLibraryInfo::Qml2ImportsPath},
#endif
    {"ArchData", QLibraryInfo::ArchDataPath},
    {"Data", QLibraryInfo::DataPath},
    {"Translations", QLibraryInfo::TranslationsPath},
    {"Examples", QLibraryInfo::ExamplesPath},
    {"Tests", QLibraryInfo::TestsPath},
    {"Settings", QLibraryInfo::SettingsPath},
};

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
