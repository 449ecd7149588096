// The remembered answer of Qt's OpenGL check: when the check is skipped, when it runs again, what
// is remembered afterwards, and that the environment is left as it was found.
#include "app/renderloopcheck.h"

#include <QTemporaryDir>
#include <QtTest>

using startup::RenderLoopCheck;

namespace {
// The two identities share their first two lines and differ only in the renderer line, so a change
// of renderer alone has to count as another driver.
const QByteArray kDriver = "qt 6.4.2\nglx-client Mesa Project and SGI 1.4\nrenderer Mesa/X.org | llvmpipe 22.3.6\n";
const QByteArray kOtherDriver = "qt 6.4.2\nglx-client Mesa Project and SGI 1.4\nrenderer Mesa | radeonsi 23.0.1\n";
// Cleared around each test and also used as the rows of leavesTheUsersChoiceAlone, so a name added
// here is both isolated and tested.
constexpr const char *kChoices[] = {"QT_OPENGL_NO_SANITY_CHECK", "QT_XCB_NO_THREADED_OPENGL", "QSG_RENDER_LOOP",
                                    "QSG_RHI_BACKEND", "QT_QUICK_BACKEND", "QT_XCB_GL_INTEGRATION"};
} // namespace

class TestRenderLoopCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // leavesTheUsersChoiceAlone sets a variable that the check must not remove; without this
    // clearing it would leak into later rows.
    void cleanup() { init(); }
    void remembersQtsAnswer_data();
    void remembersQtsAnswer();
    void leavesTheUsersChoiceAlone_data();
    void leavesTheUsersChoiceAlone();
    void settlesOnce();

private:
    // The cache folder does not exist in a new temporary directory, so the rows that start without
    // a file also need the check to create the folder.
    QString fileIn(const QTemporaryDir &dir) const { return dir.filePath(QStringLiteral("cache/render-loop")); }
    static void write(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that cannot be opened gives the same marker as the data rows, which keeps a missing
    // file distinct from an empty one.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }
};

void TestRenderLoopCheck::init()
{
    for (const char *name : kChoices)
        qunsetenv(name);
}

void TestRenderLoopCheck::remembersQtsAnswer_data()
{
    QTest::addColumn<QByteArray>("remembered");   // "<absent>": no file
    QTest::addColumn<QByteArray>("identity");     // this start's driver
    QTest::addColumn<bool>("qtAllowed");          // Qt's answer, when its check runs
    QTest::addColumn<bool>("skippedAtStart");
    QTest::addColumn<bool>("skippedAfterConfirm");
    QTest::addColumn<QByteArray>("rememberedAfter");

    const QByteArray absent = "<absent>";
    QTest::newRow("first start, check passes") << absent << kDriver << true << false << false << kDriver;
    QTest::newRow("first start, check refuses") << absent << kDriver << false << false << false << absent;
    QTest::newRow("same driver: skipped") << kDriver << kDriver << true << true << true << kDriver;
    // The skip is decided before the driver is known: the start trusts kDriver, confirm() sees
    // kOtherDriver and withdraws the skip, and settle(true) then remembers kOtherDriver.
    QTest::newRow("other driver, passes") << kDriver << kOtherDriver << true << true << false << kOtherDriver;
    QTest::newRow("other driver, refuses") << kDriver << kOtherDriver << false << true << false << absent;
    // An empty identity withdraws the skip but gives nothing to compare or store, so even a
    // refusal leaves the old file in place.
    QTest::newRow("driver without identity") << kDriver << QByteArray() << false << true << false << kDriver;
    QTest::newRow("no identity, first start") << absent << QByteArray() << true << false << false << absent;
    QTest::newRow("empty file") << QByteArray() << kDriver << true << false << false << kDriver;
    QTest::newRow("oversized file") << QByteArray(5000, 'x') << kDriver << true << false << false << kDriver;
}

void TestRenderLoopCheck::remembersQtsAnswer()
{
    QFETCH(QByteArray, remembered);
    QFETCH(QByteArray, identity);
    QFETCH(bool, qtAllowed);
    QFETCH(bool, skippedAtStart);
    QFETCH(bool, skippedAfterConfirm);
    QFETCH(QByteArray, rememberedAfter);

    QTemporaryDir dir;
    const QString path = fileIn(dir);
    // The file has to exist before the constructor runs, because skipping() is expected to be
    // right immediately afterwards.
    if (remembered != "<absent>")
        write(path, remembered);

    RenderLoopCheck check(path);
    QCOMPARE(check.skipping(), skippedAtStart);
    QCOMPARE(qEnvironmentVariableIsSet(RenderLoopCheck::kVariable), skippedAtStart);

    check.confirm(identity);
    QCOMPARE(check.skipping(), skippedAfterConfirm);
    QCOMPARE(qEnvironmentVariableIsSet(RenderLoopCheck::kVariable), skippedAfterConfirm);

    // Qt answers only when its check ran.
    check.settle(!check.skipping() && qtAllowed);
    // The variable must be gone even if the skip held to the end. In the "same driver" row
    // settle() receives false, yet the file stays, since no check ran.
    QVERIFY(!qEnvironmentVariableIsSet(RenderLoopCheck::kVariable));
    QCOMPARE(read(path), rememberedAfter);
}

void TestRenderLoopCheck::leavesTheUsersChoiceAlone_data()
{
    QTest::addColumn<QByteArray>("variable");
    for (const char *name : kChoices)
        QTest::newRow(name) << QByteArray(name);
}

void TestRenderLoopCheck::leavesTheUsersChoiceAlone()
{
    QFETCH(QByteArray, variable);
    QTemporaryDir dir;
    const QString path = fileIn(dir);
    // With a remembered driver the check would normally skip, so not skipping below is due to the
    // user's variable alone.
    write(path, kDriver);
    qputenv(variable.constData(), "1");

    RenderLoopCheck check(path);
    QVERIFY(!check.skipping());
    check.confirm(kOtherDriver);
    check.settle(false);
    QCOMPARE(qgetenv(variable.constData()), QByteArray("1"));
    QCOMPARE(qEnvironmentVariableIsSet(RenderLoopCheck::kVariable), variable == RenderLoopCheck::kVariable);
    // Without the user's choice, this sequence would delete the file, as in the "other driver,
    // refuses" row.
    QCOMPARE(read(path), kDriver);
}

void TestRenderLoopCheck::settlesOnce()
{
    QTemporaryDir dir;
    const QString path = fileIn(dir);
    RenderLoopCheck check(path);
    check.confirm(kDriver);
    check.settle(true);
    QCOMPARE(read(path), kDriver);
    // A later answer (a second window, say) changes nothing.
    check.settle(false);
    QCOMPARE(read(path), kDriver);
}

// No GUI application is needed: the driver identity and Qt's answer are passed in as plain values.
QTEST_GUILESS_MAIN(TestRenderLoopCheck)
#include "tst_renderloopcheck.moc"
