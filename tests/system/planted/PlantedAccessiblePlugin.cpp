// What someone who may write the program's folder could put into accessible/ there: a real accessibility
// plugin whose keys are the dialog's classes. Loading it runs its code; here that code only appends a
// line to the file named by PLANTED_MARKER.
#include <QAccessiblePlugin>

#include <cstdio>
#include <cstdlib>

namespace {

struct MarkerOnLoad {
    MarkerOnLoad() {
        if (const char* path = std::getenv("PLANTED_MARKER"))
            if (std::FILE* file = std::fopen(path, "a")) {
                std::fputs("planted code ran\n", file);
                std::fclose(file);
            }
    }
} markerOnLoad;

} // namespace

class PlantedAccessiblePlugin : public QAccessiblePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleFactoryInterface_iid FILE "PlantedAccessiblePlugin.json")

public:
    QAccessibleInterface* create(const QString&, QObject*) override { return nullptr; }
};

#include "PlantedAccessiblePlugin.moc"
