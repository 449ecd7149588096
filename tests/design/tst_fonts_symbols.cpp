/*
 * Checks fonts by what is really drawn rather than by what is asked for. initTestCase() registers
 * the bundled faces once, and the weight and drawn-file tests then resolve fonts through Qt and
 * look at the face that comes back. The lookup of a face in several folders is tried on temporary
 * directories, with the probe fonts taken out again afterwards. The symbol tests join three
 * sources: the name table, the outlines in the bundled symbol font and the literals in the QML
 * sources. Font lookup needs a GUI application, hence QTEST_MAIN.
 */
#include "design/symbols.h"
#include "design/tones.h"
#include "design/typeface.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The bundled faces, the weight rule as it lands on real faces, and the symbol table against
// the bundled symbol font and against every symbol name written in the QML sources.
class TestFontsSymbols : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the tests, and a slot ending in _data fills the table for the
    // test of the same name.
    void initTestCase();
    void bundledFacesAreRegistered();
    void weightsLandOnTheirFaces_data();
    void weightsLandOnTheirFaces();
    void bundledFilesAreTheOnesDrawn_data();
    void bundledFilesAreTheOnesDrawn();
    void firstPlaceThatHoldsTheFileWins();
    void missingFaceIsSkipped();
    void everySymbolHasAGlyph();
    void everySymbolUsedInQmlIsInTheTable();
    void unknownSymbolIsNotBlank();
};

// Without this registration the family lookups below could be answered by system fonts or
// substitutes.
void TestFontsSymbols::initTestCase()
{
    registerAppFonts();
}

void TestFontsSymbols::bundledFacesAreRegistered()
{
    for (const char *file : {"Manrope-Regular.ttf", "Manrope-Medium.ttf", "Manrope-Bold.ttf",
                             "MaterialIcons-Regular.ttf", "Manrope-OFL.txt", "MaterialIcons-LICENSE.txt"}) {
        // The file name doubles as the failure message, so a missing resource is named.
        QVERIFY2(QFile::exists(QStringLiteral(":/Corvel/Design/fonts/") + QLatin1String(file)), file);
    }
    // Family names come from inside the font files, so they can differ from the file names:
    // MaterialIcons-Regular.ttf registers as “Material Icons”.
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("Manrope")));
    QVERIFY(families.contains(QStringLiteral("Material Icons")));
    // A second call registers nothing more.
    registerAppFonts();
}

void TestFontsSymbols::weightsLandOnTheirFaces_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("style");
    // Three faces have to serve all weights, so the rows between them pin the choice: light goes
    // up to Regular, semibold goes down to Medium rather than up to Bold, and black ends at Bold.
    QTest::newRow("regular") << int(QFont::Normal) << QStringLiteral("Regular");
    QTest::newRow("light") << int(QFont::Light) << QStringLiteral("Regular");
    QTest::newRow("medium") << int(QFont::Medium) << QStringLiteral("Medium");
    QTest::newRow("semibold") << int(QFont::DemiBold) << QStringLiteral("Medium");
    QTest::newRow("bold") << int(QFont::Bold) << QStringLiteral("Bold");
    QTest::newRow("black") << int(QFont::Black) << QStringLiteral("Bold");
}

void TestFontsSymbols::weightsLandOnTheirFaces()
{
    QFETCH(int, weight);
    QFETCH(QString, style);
    // QFont repeats the request, while QFontInfo describes the match that was found, so a silent
    // substitution shows up here.
    const QFontInfo info(Typefaces::font(weight, 13));
    QCOMPARE(info.family(), QStringLiteral("Manrope"));
    QCOMPARE(info.styleName(), style);
}

// The system may hold the same families in other files (the symbol font also as WOFF2, which
// every thread that draws text would decompress at start): text is drawn from the bundled files.
void TestFontsSymbols::bundledFilesAreTheOnesDrawn_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("file");
    // The symbol font is asked for by family alone, without the weight rule of Typefaces::font().
    QFont symbols(QString::fromLatin1(Typefaces::iconFamily));
    symbols.setPixelSize(16);
    QTest::newRow("regular") << Typefaces::font(QFont::Normal, 13) << QStringLiteral("Manrope-Regular.ttf");
    QTest::newRow("medium") << Typefaces::font(QFont::Medium, 13) << QStringLiteral("Manrope-Medium.ttf");
    QTest::newRow("bold") << Typefaces::font(QFont::Bold, 13) << QStringLiteral("Manrope-Bold.ttf");
    QTest::newRow("symbols") << symbols << QStringLiteral("MaterialIcons-Regular.ttf");
}

void TestFontsSymbols::bundledFilesAreTheOnesDrawn()
{
    QFETCH(QFont, font);
    QFETCH(QString, file);
    const QRawFont drawn = QRawFont::fromFont(font);
    // The size of 16 need not match the font under test, since the tables read below do not depend
    // on the pixel size.
    const QRawFont bundled(QStringLiteral(":/Corvel/Design/fonts/") + file, 16);
    // Two invalid fonts would both give empty tables and compare as equal, so validity has to be
    // settled first.
    QVERIFY(drawn.isValid() && bundled.isValid());
    // The “head” table carries the font's revision, checksum adjustment and modification time,
    // which tells two files apart even when family and style agree. Hex keeps a failure readable.
    QCOMPARE(drawn.fontTable("head").toHex(), bundled.fontTable("head").toHex());
}

void TestFontsSymbols::firstPlaceThatHoldsTheFileWins()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // This folder exists but stays without the file, so the lookup has to move on past it.
    const QString empty = root.filePath(QStringLiteral("empty"));
    const QString first = root.filePath(QStringLiteral("first"));
    const QString second = root.filePath(QStringLiteral("second"));
    for (const QString &d : {empty, first, second})
        QVERIFY(QDir().mkpath(d));
    // Two different fonts under the same face name: the family registered tells which was used.
    QVERIFY(QFile::copy(QStringLiteral(":/Corvel/Design/fonts/MaterialIcons-Regular.ttf"),
                        first + QStringLiteral("/Probe-Face.ttf")));
    QVERIFY(QFile::copy(QStringLiteral(":/Corvel/Design/fonts/Manrope-Bold.ttf"),
                        second + QStringLiteral("/Probe-Face.ttf")));

    const int id = registerAppFont(QStringLiteral("Probe-Face"), {empty, first, second});
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Material Icons")});
    // Removed before the next lookup, so the probe neither stays registered beside the second one
    // nor reaches later tests.
    QFontDatabase::removeApplicationFont(id);

    // With the first folder left out, the same face name must now resolve to the other font.
    const int later = registerAppFont(QStringLiteral("Probe-Face"), {empty, second});
    QVERIFY(later >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(later).value(0), QStringLiteral("Manrope"));
    QFontDatabase::removeApplicationFont(later);
}

void TestFontsSymbols::missingFaceIsSkipped()
{
    QTemporaryDir root;
    QCOMPARE(registerAppFont(QStringLiteral("No-Such-Face"), {root.path()}), -1);
    // A file that is not a font is refused without harm.
    QFile bad(root.filePath(QStringLiteral("Broken-Face.ttf")));
    // The file has the expected name, so the lookup finds it and the refusal has to come from
    // loading it.
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a font");
    bad.close();
    QCOMPARE(registerAppFont(QStringLiteral("Broken-Face"), {root.path()}), -1);
}

void TestFontsSymbols::everySymbolHasAGlyph()
{
    // Loaded straight from the resource, so no other font can stand in for a missing glyph.
    const QRawFont font(QStringLiteral(":/Corvel/Design/fonts/MaterialIcons-Regular.ttf"), 24);
    QVERIFY(font.isValid());
    const QStringList names = Symbols::names();
    // A lower bound, because an empty or truncated table would let the loop below pass with little
    // or nothing checked.
    QVERIFY(names.size() >= 70);
    for (const QString &name : names) {
        const QString glyph = Symbols::glyph(name);
        // One UTF-16 unit means that at(0) is the whole character; a code point outside the basic
        // plane would take two and is refused here.
        QCOMPARE(glyph.size(), 1);
        QVERIFY2(font.supportsCharacter(glyph.at(0)), qPrintable(name));
        const QList<quint32> indexes = font.glyphIndexesForString(glyph);
        QCOMPARE(indexes.size(), 1);
        // A font may map a character to a glyph without an outline, so support for the character
        // alone does not prove that something is drawn.
        QVERIFY2(!font.pathForGlyph(indexes.first()).isEmpty(), qPrintable(name + QStringLiteral(" draws nothing")));
    }
    QVERIFY(font.supportsCharacter(Symbols::missingGlyph().at(0)));
    // The marks the components pick themselves.
    QVERIFY(Symbols::contains(Tones::stepMarkSymbol(StepRowState::Done)));
    QVERIFY(Symbols::contains(Tones::stepMarkSymbol(StepRowState::Failed)));
}

void TestFontsSymbols::everySymbolUsedInQmlIsInTheTable()
{
    // Any `symbol: "…"` or `icon: "…"` literal in the application's or tools' QML must name a
    // symbol of the table; a typo would otherwise draw a question mark on some screen.
    const QString root = qEnvironmentVariable("CORVEL_TEST_SOURCE_DIR");
    // With no root the search would start at /src and /tools of the file system.
    QVERIFY(!root.isEmpty());
    // The quoted name is group 1, so `icon: "eye"` gives eye; the quote must follow the colon
    // directly. The backslash before the last quote is needed: a bare quote after that parenthesis
    // would end the raw string there.
    static const QRegularExpression use(QStringLiteral(R"(\b(?:symbol|icon)\s*:\s*"([^"]+)\")"));
    int seen = 0;
    // Collected rather than failing at the first one, so a single run lists the unknown names with
    // their files.
    QStringList unknown;
    for (const char *folder : {"src", "tools"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.qml")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            auto matches = use.globalMatch(text);
            while (matches.hasNext()) {
                const QString name = matches.next().captured(1);
                ++seen;
                if (!Symbols::contains(name))
                    unknown << QDir(root).relativeFilePath(path) + QStringLiteral(": ") + name;
            }
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral("; "))));
    // Guards against passing because the pattern or the folders matched nothing.
    QVERIFY(seen > 0);
}

void TestFontsSymbols::unknownSymbolIsNotBlank()
{
    // An unknown name gives an empty glyph rather than the question mark, so whoever draws it has
    // to ask for missingGlyph() separately.
    QVERIFY(Symbols::glyph(u"no.such.symbol").isEmpty());
    QVERIFY(!Symbols::contains(u"no.such.symbol"));
    QVERIFY(!Symbols::missingGlyph().isEmpty());
}

QTEST_MAIN(TestFontsSymbols)
#include "tst_fonts_symbols.moc"
