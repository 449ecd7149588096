#pragma once

// QML warnings fail the test. A watched engine's warnings (a binding that reads a property of
// null, a type error in a handler, an unknown property) are kept while pages are built and torn
// down, instead of being printed and forgotten.
//
// C++ tests: QmlWarnings::watch(&engine) once the engine is made, then
// CORVEL_VERIFY_NO_QML_WARNINGS() in cleanup() and again after the last window went.
// Qt Quick tests: CORVEL_QUICK_TEST_MAIN_WITH_SETUP in place of QUICK_TEST_MAIN_WITH_SETUP, with
// QmlWarnings::watch(engine) in the setup's qmlEngineAvailable(); the program fails when a
// warning arrived at any time, the teardown of the last test's pages included, and prints them.
//
// Header only: the tests that use it link Qt Qml already.

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QStringList>
#include <QTest>

#include <utility>

namespace QmlWarnings {

inline QStringList &kept()
{
    static QStringList warnings;
    return warnings;
}

inline void watch(QQmlEngine *engine)
{
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            kept().append(error.toString());
    });
}

// The warnings kept since the last take().
inline QStringList take()
{
    return std::exchange(kept(), {});
}

// A test program's exit status: its own, or 1 (with the warnings printed) when any arrived.
inline int verdict(int status)
{
    const QStringList warnings = take();
    for (const QString &warning : warnings)
        qCritical("FAIL: a QML warning: %s", qPrintable(warning));
    return warnings.isEmpty() || status != 0 ? status : 1;
}

} // namespace QmlWarnings

#define CORVEL_VERIFY_NO_QML_WARNINGS()                                                                        \
    do {                                                                                                       \
        const QStringList corvelQmlWarnings = QmlWarnings::take();                                             \
        QVERIFY2(corvelQmlWarnings.isEmpty(), qPrintable(corvelQmlWarnings.join(QLatin1Char('\n'))));          \
    } while (false)

#ifdef QUICK_TEST_SOURCE_DIR
#define CORVEL_QUICK_TEST_SOURCE_DIR QUICK_TEST_SOURCE_DIR
#else
#define CORVEL_QUICK_TEST_SOURCE_DIR nullptr
#endif

#define CORVEL_QUICK_TEST_MAIN_WITH_SETUP(name, QuickTestSetupClass)                                            \
    int main(int argc, char **argv)                                                                            \
    {                                                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        QuickTestSetupClass setup;                                                                             \
        return QmlWarnings::verdict(                                                                           \
            quick_test_main_with_setup(argc, argv, #name, CORVEL_QUICK_TEST_SOURCE_DIR, &setup));              \
    }
