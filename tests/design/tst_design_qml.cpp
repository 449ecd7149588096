#include "design/typeface.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)

// Registers the bundled fonts as the application does, before any component is built.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { registerAppFonts(); }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

QUICK_TEST_MAIN_WITH_SETUP(design, Setup)

#include "tst_design_qml.moc"
