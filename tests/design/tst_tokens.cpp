/*
 * Checks the design values in C++: the palette and its contrast, the card shadow, motion curves,
 * fonts, and the small maps from state to colour, text or size. Most colour tests read Palette's
 * static table directly, while the tests of settings build a DesktopSettings with fixed overrides
 * and hand it to Palette, Elevation or Motion. DesignObjects is the exception: it sets up the
 * shared instances, and its test also looks at what remains after it is destroyed. The helpers in
 * the unnamed namespace compare, blend and measure colours for the rest.
 */
#include "design/designobjects.h"
#include "design/desktopsettings.h"
#include "design/elevation.h"
#include "design/motion.h"
#include "design/palette.h"
#include "design/tones.h"
#include "design/typeface.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QScreen>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Overrides both settings, so that a test does not depend on the desktop it runs on. The values
// are strings, "light" or "dark" and "0" or "1"; motion is left on unless a test asks otherwise.
DesktopSettings::Options fixedAppearance(const char *appearance, const char *reduceMotion = "0")
{
    DesktopSettings::Options o;
    o.appearanceOverride = QString::fromLatin1(appearance);
    o.reduceMotionOverride = QString::fromLatin1(reduceMotion);
    return o;
}

// Colours are kept at 16 bits a channel; the defining decimals must survive to well under
// one 8-bit step.
bool sameColor(const QColor &c, double r, double g, double b, double a)
{
    // One 8-bit step is 1/255, about 0.0039, so this allows roughly an eighth of a step.
    constexpr double tol = 0.0005;
    return std::abs(c.redF() - r) < tol && std::abs(c.greenF() - g) < tol
        && std::abs(c.blueF() - b) < tol && std::abs(c.alphaF() - a) < tol;
}

// `fg` laid over the opaque `bg`.
QColor over(const QColor &fg, const QColor &bg)
{
    // Each channel is mixed by the foreground's alpha: black at 0.25 over white gives 0.75. The
    // result is opaque, since the alpha of `bg` is never read.
    const double a = fg.alphaF();
    return QColor::fromRgbF(float(fg.redF() * a + bg.redF() * (1 - a)), float(fg.greenF() * a + bg.greenF() * (1 - a)),
                            float(fg.blueF() * a + bg.blueF() * (1 - a)));
}

// Relative luminance of an sRGB colour, and the contrast ratio of `fg` over `bg` (1 to 21).
double luminance(const QColor &c)
{
    // Undoes the sRGB transfer curve, which is linear near black and a power above that. The
    // channel weights below add up to 1, so white has a luminance of 1 and black 0.
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &fg, const QColor &bg)
{
    // A translucent foreground is measured as it appears, blended over `bg` first. The larger
    // luminance goes on top, so the ratio never falls below 1; white on black gives 1.05 / 0.05 =
    // 21.
    const double a = luminance(over(fg, bg));
    const double b = luminance(bg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QString describe(const QColor &c)
{
    // Four decimals, because sameColor tells apart differences that two or three would hide.
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(c.redF(), 0, 'f', 4).arg(c.greenF(), 0, 'f', 4)
        .arg(c.blueF(), 0, 'f', 4).arg(c.alphaF(), 0, 'f', 4);
}

} // namespace

// Most tests come in pairs: Qt Test calls the slot ending in _data first to fill a table, then
// runs the slot of the plain name once for each row. A renamed test needs both names changed.
class TestTokens : public QObject
{
    Q_OBJECT

private slots:
    void everyTokenReachesQml_data();
    void everyTokenReachesQml();
    void textStaysReadable_data();
    void textStaysReadable();
    void levelsKeepTheirOrder();
    void paletteTableIsComplete();
    void unknownAppearanceDrawsLight();
    void onlyTheGlassTintIsFixed();
    void cardShadowFollowsAppearance();
    void appObjectsAreTheShared();

    void springsSettle_data();
    void springsSettle();
    void springShapes();
    void easeOutTokens();
    void reduceMotionTurnsEveryTokenOff();
    void staggerDelay_data();
    void staggerDelay();

    void weightToFace_data();
    void weightToFace();
    void fractionalSizesStayFractional();

    void tonesFollowTheAppearance_data();
    void tonesFollowTheAppearance();
    void hubStatus_data();
    void hubStatus();
    void progressIsClamped_data();
    void progressIsClamped();
    void actionNeedsLabelAndHandler_data();
    void actionNeedsLabelAndHandler();
    void pillSizes();
    void cardPointer();
};

void TestTokens::everyTokenReachesQml_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("dark");
    // The rows come from the table itself, so a new token is tested in both appearances without a
    // change here.
    for (const PaletteToken &t : Palette::tokens()) {
        QTest::addRow("%s light", t.name) << QString::fromLatin1(t.name) << false;
        QTest::addRow("%s dark", t.name) << QString::fromLatin1(t.name) << true;
    }
}

void TestTokens::everyTokenReachesQml()
{
    QFETCH(QString, token);
    QFETCH(bool, dark);

    // The property QML reads, in a window of that appearance, holds the table's value: a property
    // wired to the wrong row or the wrong appearance shows here.
    DesktopSettings settings(fixedAppearance(dark ? "dark" : "light"));
    // The palette is given a pointer to the settings, so they are declared first and are destroyed
    // after it.
    Palette palette(&settings);
    QCOMPARE(palette.isDark(), dark);
    // Reading by name goes through the meta-object, as QML does. An unknown name gives an invalid
    // QVariant, which the next line reports.
    const QVariant value = palette.property(token.toLatin1().constData());
    QVERIFY2(value.isValid(), "the palette has no property of that name");
    const QColor expected = Palette::valueFor(token, dark);
    QVERIFY2(expected.isValid(), "the table has no row of that name");
    QVERIFY2(sameColor(value.value<QColor>(), expected.redF(), expected.greenF(), expected.blueF(), expected.alphaF()),
             qPrintable(describe(value.value<QColor>()) + QStringLiteral(" instead of ") + describe(expected)));
}

void TestTokens::textStaysReadable_data()
{
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QStringList>("backgrounds");
    QTest::addColumn<double>("minimum");

    // Text needs 4.5:1 on every surface it can sit on, in both appearances; glyphs, marks and
    // status words 3:1, and so do the parts of a control a user must see to use it (its edge,
    // the switch's track, the focus ring, the selection marker). A background "a/b" is the
    // translucent token a laid over the surface b (a highlighted menu row, a selected sidebar row).
    const QStringList surfaces{u"panel"_s, u"card"_s, u"canvas"_s, u"raised"_s, u"popover"_s, u"well"_s, u"control"_s};
    // Only the combinations listed here are tested; a highlight drawn on another surface needs its
    // own entry.
    const QStringList rows{u"selection/canvas"_s, u"selection/panel"_s, u"selection/popover"_s,
                           u"hover/canvas"_s, u"hover/popover"_s};
    // The three inks are held to twelve backgrounds each, the seven plain surfaces and the five
    // highlighted rows.
    QTest::newRow("ink") << u"ink"_s << surfaces + rows << 4.5;
    QTest::newRow("secondary ink") << u"inkSecondary"_s << surfaces + rows << 4.5;
    QTest::newRow("tertiary ink") << u"inkTertiary"_s << surfaces + rows << 4.5;
    // Accent text is held to the plain surfaces only, not to the highlighted rows.
    QTest::newRow("accent text") << u"accentText"_s << surfaces << 4.5;
    QTest::newRow("label on an accent button") << u"onAccent"_s << QStringList{u"accent"_s} << 4.5;
    QTest::newRow("accent text on its tint") << u"accentText"_s << QStringList{u"accentTint"_s} << 4.5;

    // The success, warning and error colours as words, where they are drawn: a status badge's word
    // on a Pi's row of the choose list (a well, hovered when it can be clicked) and on the found
    // hubs card; a failed claim's sentence on the page; "Couldn't copy" on its control-coloured
    // pill; the feedback window's warning note; a warning figure of a stat strip. A badge may sit
    // on any surface, so its words are held to every one.
    for (const char *tone : {"positive", "warning", "critical"}) {
        const QString token = QString::fromLatin1(tone);
        QTest::addRow("%s word on a Pi's row", tone) << token << QStringList{u"well"_s, u"hover/well"_s} << 4.5;
        QTest::addRow("%s word in the found hubs card", tone) << token << QStringList{u"card"_s} << 4.5;
        QTest::addRow("%s badge word on any surface", tone) << token << surfaces << 4.5;
    }
    QTest::newRow("failed claim sentence") << u"critical"_s << QStringList{u"panel"_s} << 4.5;
    QTest::newRow("failed copy on its pill") << u"critical"_s << QStringList{u"control"_s} << 4.5;
    QTest::newRow("feedback warning note") << u"warning"_s << QStringList{u"panel"_s} << 4.5;
    QTest::newRow("warning figure of a stat strip") << u"warning"_s << QStringList{u"card"_s} << 4.5;
    // The same colours as glyphs: a warning or error glyph on a banner's tint.
    QTest::newRow("warning glyph on its tint") << u"warning"_s << QStringList{u"warningTint"_s} << 3.0;
    QTest::newRow("error glyph on the warning tint") << u"critical"_s << QStringList{u"warningTint"_s} << 3.0;
    QTest::newRow("control edge") << u"controlEdge"_s << surfaces << 3.0;
    QTest::newRow("focus ring") << u"focusRing"_s << surfaces << 3.0;
    QTest::newRow("switch track on") << u"accent"_s << QStringList{u"panel"_s, u"card"_s, u"raised"_s} << 3.0;
    // The marker must stand out both from the bare sidebar and from the selected row's highlight
    // over it.
    QTest::newRow("sidebar selection marker") << u"accent"_s << QStringList{u"canvas"_s, u"selection/canvas"_s} << 3.0;
}

void TestTokens::textStaysReadable()
{
    QFETCH(QString, foreground);
    QFETCH(QStringList, backgrounds);
    QFETCH(double, minimum);
    for (bool dark : {false, true}) {
        for (const QString &background : std::as_const(backgrounds)) {
            // "selection/canvas" splits into the layer to lay on top and the surface below. A
            // plain name gives a single part, which is then both first and last.
            const QStringList layers = background.split(u'/');
            QColor bg = Palette::valueFor(layers.last(), dark);
            // The bottom layer must be opaque, since over() ignores its alpha and the ratio would
            // be wrong. This holds for the tints listed alone too, such as accentTint and
            // warningTint.
            QCOMPARE(bg.alphaF(), 1.0f);
            if (layers.size() == 2)
                bg = over(Palette::valueFor(layers.first(), dark), bg);
            // The foreground may be translucent as well; contrast() blends it over the background
            // already built up here.
            const double ratio = contrast(Palette::valueFor(foreground, dark), bg);
            QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2 (%3): %4:1")
                                                      .arg(foreground, background, dark ? u"dark"_s : u"light"_s)
                                                      .arg(ratio, 0, 'f', 2)));
        }
    }
}

void TestTokens::levelsKeepTheirOrder()
{
    // Stronger levels stand out more on every surface: ink over secondary over tertiary, a pressed
    // or selected row over a hovered one. Swapped or mistyped values break the order.
    const QStringList surfaces{u"panel"_s, u"card"_s, u"canvas"_s, u"raised"_s, u"popover"_s, u"well"_s, u"control"_s};
    // Each ladder runs from strongest to weakest. Only neighbours are compared, which is enough to
    // order the whole ladder; a new level must be inserted at its rank.
    const QList<QStringList> ladders{{u"ink"_s, u"inkSecondary"_s, u"inkTertiary"_s, u"hairline"_s},
                                     {u"pressed"_s, u"selection"_s, u"hover"_s}};
    for (bool dark : {false, true}) {
        for (const QString &surface : surfaces) {
            const QColor bg = Palette::valueFor(surface, dark);
            for (const QStringList &ladder : ladders) {
                for (qsizetype i = 1; i < ladder.size(); ++i) {
                    // Contrast is used rather than lightness because stronger means darker on a
                    // light surface and lighter on a dark one, and the ratio grows in both cases.
                    const double stronger = contrast(Palette::valueFor(ladder.at(i - 1), dark), bg);
                    const double weaker = contrast(Palette::valueFor(ladder.at(i), dark), bg);
                    QVERIFY2(stronger > weaker, qPrintable(QStringLiteral("%1 does not stand out more than %2 on %3 (%4)")
                                                               .arg(ladder.at(i - 1), ladder.at(i), surface,
                                                                    dark ? u"dark"_s : u"light"_s)));
                }
            }
        }
    }
}

void TestTokens::paletteTableIsComplete()
{
    // A fixed count, to be changed together with the table: the loop below goes through the
    // table's own rows, so it cannot notice one that has been dropped.
    QCOMPARE(Palette::tokens().size(), 31);
    // Every token is a notifying property, so bindings follow an appearance change.
    const QMetaObject &mo = Palette::staticMetaObject;
    for (const PaletteToken &t : Palette::tokens()) {
        // The index is -1 for a token with no property of the same name. It must be checked before
        // property() is asked for its notify signal.
        const int index = mo.indexOfProperty(t.name);
        QVERIFY2(index >= 0, t.name);
        QVERIFY2(mo.property(index).hasNotifySignal(), t.name);
    }
}

void TestTokens::unknownAppearanceDrawsLight()
{
    // resolveColor takes the dark colour before the light one. Black and white make a swap of the
    // two show at once.
    const QColor light(Qt::white), dark(Qt::black);
    QCOMPARE(Palette::resolveColor(AppearanceName::Light, dark, light), light);
    QCOMPARE(Palette::resolveColor(AppearanceName::Dark, dark, light), dark);
    QCOMPARE(Palette::resolveColor(AppearanceName::Unknown, dark, light), light);
}

void TestTokens::onlyTheGlassTintIsFixed()
{
    // Every other token must be marked dynamic, so a new fixed colour has to be named here too.
    for (const PaletteToken &t : Palette::tokens())
        QCOMPARE(t.dynamic, qstrcmp(t.name, "darkGlassTint") != 0);
}

void TestTokens::cardShadowFollowsAppearance()
{
    DesktopSettings light(fixedAppearance("light"));
    Palette lightPalette(&light);
    Elevation lightElevation(&lightPalette);
    // Radius and offset are compared exactly, the shadow's colour within the tolerance of
    // sameColor.
    QCOMPARE(lightElevation.card().radius, 16.0);
    QCOMPARE(lightElevation.card().y, 7.0);
    QVERIFY(sameColor(lightElevation.card().color, 0, 0, 0, 0.08));

    DesktopSettings dark(fixedAppearance("dark"));
    Palette darkPalette(&dark);
    Elevation darkElevation(&darkPalette);
    // alpha() is the 8-bit value, so 0 here means fully transparent. The radius is kept in dark;
    // only the colour removes the shadow.
    QCOMPARE(darkElevation.card().color.alpha(), 0); // cards cast no shadow in dark
    QCOMPARE(darkElevation.card().radius, 16.0);
}

void TestTokens::appObjectsAreTheShared()
{
    {
        // The inner block ends the life of `design` before the checks that follow it. While it
        // lives, each instance() must return the very object it owns, so addresses are compared.
        DesignObjects design(fixedAppearance("dark"));
        QCOMPARE(DesktopSettings::instance(), &design.settings());
        QCOMPARE(Palette::instance(), &design.palette());
        QCOMPARE(Motion::instance(), &design.motion());
        QCOMPARE(Elevation::instance(), &design.elevation());
        // QML's singletons are the app's objects, over the app's settings.
        QCOMPARE(Palette::create(nullptr, nullptr), &design.palette());
        QCOMPARE(Elevation::create(nullptr, nullptr), &design.elevation());
        QVERIFY(Palette::instance()->isDark());
        QCOMPARE(Elevation::instance()->card().color.alpha(), 0);
    }
    // Once the app's objects are gone nothing points at them.
    QVERIFY(Palette::instance() != nullptr);
    // instance() still returns a palette after `design` is gone, and it must agree with the
    // settings that are then current rather than keep the dark override.
    QCOMPARE(Palette::instance()->isDark(), DesktopSettings::instance()->isDark());
}

void TestTokens::springsSettle_data()
{
    // The enum travels as an int, so that the column needs no metatype of its own; the test casts
    // it back.
    QTest::addColumn<int>("token");
    QTest::addColumn<double>("response");
    QTest::addColumn<double>("damping");
    QTest::newRow("control") << int(Motion::Token::Control) << 0.28 << 0.82;
    QTest::newRow("standard") << int(Motion::Token::Standard) << 0.35 << 0.8;
    QTest::newRow("selection") << int(Motion::Token::Selection) << 0.42 << 0.84;
    QTest::newRow("page") << int(Motion::Token::Page) << 0.55 << 0.88;
    QTest::newRow("reveal") << int(Motion::Token::Reveal) << 0.42 << 1.0;
    QTest::newRow("appear") << int(Motion::Token::Appear) << 0.45 << 0.9;
}

void TestTokens::springsSettle()
{
    QFETCH(int, token);
    QFETCH(double, response);
    QFETCH(double, damping);

    // Tokens without a spring give an empty result, so this is checked before it is dereferenced.
    const auto spring = Motion::spring(Motion::Token(token));
    QVERIFY(spring);
    QCOMPARE(spring->response, response);
    QCOMPARE(spring->damping, damping);

    // Settles: after its settle time the spring stays at rest.
    const double T = spring->settleTime();
    QVERIFY(T > 0.2 && T < 1.5);
    // Samples every millisecond for two seconds past the settle time. A single sample could fall
    // where an oscillating spring just crosses its target.
    for (double t = T; t < T + 2; t += 0.001)
        QVERIFY2(std::abs(1 - spring->position(t)) < 1e-3, qPrintable(QString::number(t)));

    // The easing curve starts at 0, ends exactly at 1 and follows the spring closely.
    const MotionCurve curve = Motion::curve(Motion::Token(token));
    // Rounded up to whole milliseconds, so the animation is never shorter than the spring: a
    // settle time of 0.6004 s gives 601.
    QCOMPARE(curve.duration, int(std::ceil(T * 1000)));
    QCOMPARE(curve.easing.valueForProgress(0), 0.0);
    QCOMPARE(curve.easing.valueForProgress(1), 1.0);
    // Qt 6.4 overruns its own buffers on splines of more than 10 segments.
    QVERIFY(curve.easing.toCubicSpline().size() / 3 <= 10);
    // toCubicSpline() gives three points for each segment, and bezier() holds the x and y of each
    // point as separate numbers. Ten segments make 30 points and so 60 numbers.
    QCOMPARE(curve.bezier().size(), curve.easing.toCubicSpline().size() * 2);
    for (int i = 1; i < 100; ++i) {
        const double p = i / 100.0;
        // Progress is a share of the settle time: p = 0.5 is compared with the spring at T / 2.
        // The two may differ by up to 0.002 of the distance travelled.
        const double expected = spring->position(p * T);
        QVERIFY2(std::abs(curve.easing.valueForProgress(p) - expected) < 2e-3,
                 qPrintable(QStringLiteral("at %1: %2 vs %3").arg(p).arg(curve.easing.valueForProgress(p)).arg(expected)));
    }
}

void TestTokens::springShapes()
{
    // Under-damped springs overshoot a little; a damping fraction of 1 never does.
    auto peak = [](const SpringCurve &s) {
        // The highest position reached before the settle time, sampled each millisecond. The
        // target is 1, so anything above that is overshoot.
        double m = 0;
        for (double t = 0; t < s.settleTime(); t += 0.001)
            m = std::max(m, s.position(t));
        return m;
    };
    // The standard spring must pass its target by more than half a percent, enough to tell it from
    // rounding.
    QVERIFY(peak(*Motion::spring(Motion::Token::Standard)) > 1.005);
    QVERIFY(peak(*Motion::spring(Motion::Token::Reveal)) <= 1.0);
    // A quicker response settles sooner.
    QVERIFY(Motion::spring(Motion::Token::Control)->settleTime()
            < Motion::spring(Motion::Token::Page)->settleTime());
    // Velocity is the derivative of position.
    const SpringCurve s = *Motion::spring(Motion::Token::Selection);
    for (double t = 0.01; t < 0.5; t += 0.05) {
        // A central difference over 2e-6 s. The loop starts at 0.01, so that the earlier sample
        // never falls before the spring's start at 0.
        const double numeric = (s.position(t + 1e-6) - s.position(t - 1e-6)) / 2e-6;
        // The tolerance is 0.001 for slow speeds and grows with speeds above 1, where a fixed
        // limit would be too strict for the numeric derivative.
        QVERIFY(std::abs(numeric - s.velocity(t)) < 1e-3 * std::max(1.0, std::abs(numeric)));
    }
}

void TestTokens::easeOutTokens()
{
    const MotionCurve fade = Motion::curve(Motion::Token::Fade);
    const MotionCurve hover = Motion::curve(Motion::Token::Hover);
    // Durations are in milliseconds. Motion::curve is static and takes no settings; reducing
    // motion shows only in token(), asked of a Motion object.
    QCOMPARE(fade.duration, 180);
    QCOMPARE(hover.duration, 120);
    // Ease-out: fast start, gentle end, no overshoot.
    QVERIFY(fade.easing.valueForProgress(0.25) > 0.25 + 0.1);
    QVERIFY(fade.easing.valueForProgress(0.9) < 1.0);
    QCOMPARE(fade.easing.valueForProgress(1), 1.0);
    // A token that is a plain easing has no spring, so callers must test the result of spring()
    // before using it.
    QVERIFY(!Motion::spring(Motion::Token::Fade));
}

void TestTokens::reduceMotionTurnsEveryTokenOff()
{
    // Two sets of settings that differ only in reduced motion, each with its own Motion, so that
    // both can be compared token by token.
    DesktopSettings moving(fixedAppearance("light", "0"));
    Motion on(&moving);
    DesktopSettings still(fixedAppearance("light", "1"));
    Motion off(&still);
    QVERIFY(!on.reduceMotion());
    QVERIFY(off.reduceMotion());
    // The tokens are read from the enum's metadata, so one added later is checked without a change
    // here. Its key also names the token in a failure.
    const QMetaEnum tokens = QMetaEnum::fromType<Motion::Token>();
    for (int i = 0; i < tokens.keyCount(); ++i) {
        const auto t = Motion::Token(tokens.value(i));
        QVERIFY2(on.token(t).duration > 0, tokens.key(i));
        QVERIFY2(off.token(t).duration == 0, tokens.key(i));
    }
}

void TestTokens::staggerDelay_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("base");
    QTest::addColumn<int>("ms");
    // The base is in seconds and the result in milliseconds, with 30 ms more for each item: index
    // 3 gives 40 + 3 * 30 = 130, index 2 without a base gives 60.
    QTest::newRow("first item of a page") << 0 << 0.04 << 40;
    QTest::newRow("fourth item") << 3 << 0.04 << 130;
    QTest::newRow("no base delay") << 2 << 0.0 << 60;
    // Taken as it stands, -4 would give 40 - 120 = -80, a delay no animation can have.
    QTest::newRow("negative index counts as 0") << -4 << 0.04 << 40;
}

void TestTokens::staggerDelay()
{
    QFETCH(int, index);
    QFETCH(double, base);
    QFETCH(int, ms);
    QCOMPARE(Motion::staggerDelay(index, base), ms);
}

void TestTokens::weightToFace_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("faceWeight");
    const QString regular = QStringLiteral("Manrope-Regular");
    const QString medium = QStringLiteral("Manrope-Medium");
    const QString bold = QStringLiteral("Manrope-Bold");
    // The nine weights share three faces: Bold and heavier use the bold one, Medium and DemiBold
    // the medium one, and Normal and lighter the regular one.
    QTest::newRow("black") << int(QFont::Black) << bold << int(QFont::Bold);
    QTest::newRow("heavy") << int(QFont::ExtraBold) << bold << int(QFont::Bold);
    QTest::newRow("bold") << int(QFont::Bold) << bold << int(QFont::Bold);
    QTest::newRow("semibold") << int(QFont::DemiBold) << medium << int(QFont::Medium);
    QTest::newRow("medium") << int(QFont::Medium) << medium << int(QFont::Medium);
    QTest::newRow("regular") << int(QFont::Normal) << regular << int(QFont::Normal);
    QTest::newRow("light") << int(QFont::Light) << regular << int(QFont::Normal);
    QTest::newRow("thin") << int(QFont::Thin) << regular << int(QFont::Normal);
    QTest::newRow("ultra light") << int(QFont::ExtraLight) << regular << int(QFont::Normal);
}

void TestTokens::weightToFace()
{
    QFETCH(int, weight);
    QFETCH(QString, face);
    QFETCH(int, faceWeight);
    QCOMPARE(fontName(weight), face);
    QCOMPARE(Typefaces::faceWeight(weight), faceWeight);
    // The font must ask for the weight of the face it gets, not the one requested: DemiBold yields
    // a font of weight Medium.
    QCOMPARE(Typefaces::font(weight, 13).weight(), faceWeight);
}

void TestTokens::fractionalSizesStayFractional()
{
    // A whole size is set in pixels. QFont stores pixel sizes as integers and reports -1 when the
    // size was given in points.
    QCOMPARE(Typefaces::font(QFont::Normal, 12).pixelSize(), 12);
    // Half sizes are kept through a point size at the screen's logical DPI.
    const QFont caption = Typefaces::font(QFont::Normal, 11.5);
    // Points are 1/72 inch, so at 96 DPI 11.5 pixels are 8.625 points, and 8.625 * 96 / 72 gives
    // 11.5 back.
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    QVERIFY(std::abs(caption.pointSizeF() * dpi / 72.0 - 11.5) < 0.01);
}

void TestTokens::tonesFollowTheAppearance_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("value");
    // Adds a row for each value of the enum, so a new state or tone is covered at once. The map's
    // name is text that the test matches to a function.
    auto rows = [](const char *map, const QMetaEnum &e) {
        for (int i = 0; i < e.keyCount(); ++i)
            QTest::addRow("%s %s", map, e.key(i)) << QString::fromLatin1(map) << e.value(i);
    };
    rows("stepTitle", QMetaEnum::fromType<StepRowState::State>());
    rows("stepMark", QMetaEnum::fromType<StepRowState::State>());
    rows("focusTile", QMetaEnum::fromType<FocusTone::Tone>());
    rows("focusGlyph", QMetaEnum::fromType<FocusTone::Tone>());
    rows("statusDot", QMetaEnum::fromType<StatusBadgeTone::Tone>());
    rows("statusText", QMetaEnum::fromType<StatusBadgeTone::Tone>());
    rows("factGlyph", QMetaEnum::fromType<FactRowTone::Tone>());
    rows("statValue", QMetaEnum::fromType<StatStripTone::Tone>());
}

void TestTokens::tonesFollowTheAppearance()
{
    QFETCH(QString, map);
    QFETCH(int, value);

    // Picks the function by the row's map name. The last return serves "statValue", so a map added
    // to the table needs a branch of its own above it.
    auto colour = [&](bool dark) {
        if (map == QLatin1String("stepTitle"))
            return Tones::stepTitleColor(value, dark);
        if (map == QLatin1String("stepMark"))
            return Tones::stepMarkColor(value, dark);
        if (map == QLatin1String("focusTile"))
            return Tones::focusTileColor(value, dark);
        if (map == QLatin1String("focusGlyph"))
            return Tones::focusGlyphColor(value, dark);
        if (map == QLatin1String("statusDot"))
            return Tones::statusDotColor(value, dark);
        if (map == QLatin1String("statusText"))
            return Tones::statusTextColor(value, dark);
        if (map == QLatin1String("factGlyph"))
            return Tones::factGlyphColor(value, dark);
        return Tones::statValueColor(value, dark);
    };

    // Which token each tone draws with is checked where the components draw (tst_components.qml).
    // Here: every tone is a palette token (at most made fainter), and the same token in both
    // appearances, so no tone is stuck in one appearance or drawn from a colour of its own.
    const QColor light = colour(false);
    const QColor dark = colour(true);
    bool found = false;
    for (const PaletteToken &t : Palette::tokens()) {
        const QColor l = Palette::valueFor(QString::fromLatin1(t.name), false);
        // Passing the tone's own alpha makes sameColor compare only red, green and blue. Alpha is
        // then checked separately: a tone may be fainter than its token but not stronger.
        if (!sameColor(light, l.redF(), l.greenF(), l.blueF(), light.alphaF()) || light.alphaF() > l.alphaF() + 0.0005)
            continue;
        // How much fainter the tone is than its token: a tone of alpha 0.3 from an opaque token
        // gives 0.3, an unchanged one gives 1.
        const double opacity = light.alphaF() / l.alphaF();
        const QColor d = Palette::valueFor(QString::fromLatin1(t.name), true);
        // The dark colour must come from the same token at the same opacity. When it does not, the
        // search goes on, since two tokens can share a light value and differ in dark.
        if (sameColor(dark, d.redF(), d.greenF(), d.blueF(), d.alphaF() * opacity)) {
            found = true;
            break;
        }
    }
    QVERIFY2(found, qPrintable(QStringLiteral("no token gives ") + describe(light) + QStringLiteral(" in light and ")
                               + describe(dark) + QStringLiteral(" in dark")));
}

void TestTokens::hubStatus_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
    // The ellipsis is the single character U+2026, which the test also insists on by refusing
    // three dots.
    QTest::newRow("checking") << int(HubConnectionState::Checking) << QStringLiteral("Checking\u2026")
                              << int(StatusBadgeTone::Neutral);
    QTest::newRow("online") << int(HubConnectionState::Online) << QStringLiteral("Online")
                            << int(StatusBadgeTone::Positive);
    QTest::newRow("offline") << int(HubConnectionState::Offline) << QStringLiteral("Offline")
                             << int(StatusBadgeTone::Warning);
}

void TestTokens::hubStatus()
{
    QFETCH(int, connection);
    QFETCH(QString, text);
    QFETCH(int, tone);
    QCOMPARE(Tones::hubStatusText(connection), text);
    QCOMPARE(Tones::hubStatusTone(connection), tone);
    // One ellipsis character, never three dots.
    QVERIFY(!Tones::hubStatusText(connection).contains(QStringLiteral("...")));
}

void TestTokens::progressIsClamped_data()
{
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("above") << 1.7 << 1.0;
    QTest::newRow("below") << -0.2 << 0.0;
    QTest::newRow("inside") << 0.35 << 0.35;
    // NaN fails every comparison, so a plain clamp by less-than and greater-than would let it
    // through. It has to be turned into 0 explicitly.
    QTest::newRow("not a number") << qQNaN() << 0.0;
    // Infinity is ordered like any large number and ends at the upper limit.
    QTest::newRow("infinite") << qInf() << 1.0;
}

void TestTokens::progressIsClamped()
{
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(Tones::clampProgress(in), out);
}

void TestTokens::actionNeedsLabelAndHandler_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("shown");
    // An action is shown only when it has both a label and something to run; an empty string
    // counts as having no label.
    QTest::newRow("both") << "Retry" << true << true;
    QTest::newRow("label only") << "Retry" << false << false;
    QTest::newRow("handler only") << "" << true << false;
    QTest::newRow("neither") << "" << false << false;
}

void TestTokens::actionNeedsLabelAndHandler()
{
    QFETCH(QString, label);
    QFETCH(bool, handler);
    QFETCH(bool, shown);
    QCOMPARE(Tones::showsAction(label, handler), shown);
}

void TestTokens::pillSizes()
{
    // The label size is held together with height and padding, so a change to one size of button
    // has to be made here in all three.
    QCOMPARE(Tones::pillHeight(CorvelButtonSize::Regular), 32);
    QCOMPARE(Tones::pillPadding(CorvelButtonSize::Regular), 16);
    QCOMPARE(Tones::pillLabelSize(CorvelButtonSize::Regular), 13);
    QCOMPARE(Tones::pillHeight(CorvelButtonSize::Small), 26);
    QCOMPARE(Tones::pillPadding(CorvelButtonSize::Small), 12);
    QCOMPARE(Tones::pillLabelSize(CorvelButtonSize::Small), 12);
}

void TestTokens::cardPointer()
{
    // Without the first flag the answer is Away, whatever the others say. With it, the second flag
    // gives Down; when that is off, the third decides between Over and Away.
    QCOMPARE(Tones::cardPointer(false, true, true), int(CardButtonPointer::Away));
    QCOMPARE(Tones::cardPointer(true, true, true), int(CardButtonPointer::Down));
    QCOMPARE(Tones::cardPointer(true, false, true), int(CardButtonPointer::Over));
    QCOMPARE(Tones::cardPointer(true, false, false), int(CardButtonPointer::Away));
}

// Needs an application object, unlike a test of plain numbers: the font test asks QGuiApplication
// for the primary screen.
QTEST_MAIN(TestTokens)
#include "tst_tokens.moc"
