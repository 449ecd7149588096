#include "design/desktopsettings.h"
#include "design/elevation.h"
#include "design/motion.h"
#include "design/palette.h"
#include "design/tones.h"
#include "design/typeface.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QScreen>
#include <QtTest>

namespace {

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
    constexpr double tol = 0.0005;
    return std::abs(c.redF() - r) < tol && std::abs(c.greenF() - g) < tol
        && std::abs(c.blueF() - b) < tol && std::abs(c.alphaF() - a) < tol;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(c.redF(), 0, 'f', 4).arg(c.greenF(), 0, 'f', 4)
        .arg(c.blueF(), 0, 'f', 4).arg(c.alphaF(), 0, 'f', 4);
}

} // namespace

class TestTokens : public QObject
{
    Q_OBJECT

private slots:
    void paletteValues_data();
    void paletteValues();
    void paletteTableIsComplete();
    void unknownAppearanceDrawsLight();
    void onlyTheGlassTintIsFixed();
    void cardShadowFollowsAppearance();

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

    void toneMaps_data();
    void toneMaps();
    void hubStatus_data();
    void hubStatus();
    void progressIsClamped_data();
    void progressIsClamped();
    void actionNeedsLabelAndHandler_data();
    void actionNeedsLabelAndHandler();
    void pillSizes();
    void cardPointer();
};

void TestTokens::paletteValues_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("a");

    auto rgb = [](const char *name, double lr, double lg, double lb, double dr, double dg, double db) {
        QTest::addRow("%s light", name) << QString::fromLatin1(name) << false << lr << lg << lb << 1.0;
        QTest::addRow("%s dark", name) << QString::fromLatin1(name) << true << dr << dg << db << 1.0;
    };
    auto white = [](const char *name, double ll, double la, double dl, double da) {
        QTest::addRow("%s light", name) << QString::fromLatin1(name) << false << ll << ll << ll << la;
        QTest::addRow("%s dark", name) << QString::fromLatin1(name) << true << dl << dl << dl << da;
    };
    auto mixed = [](const char *name, double ll, double la, double dr, double dg, double db) {
        QTest::addRow("%s light", name) << QString::fromLatin1(name) << false << ll << ll << ll << la;
        QTest::addRow("%s dark", name) << QString::fromLatin1(name) << true << dr << dg << db << 1.0;
    };

    mixed("panel", 1, 1, 0.098, 0.098, 0.09);
    rgb("card", 0.961, 0.965, 0.973, 0.133, 0.133, 0.125);
    rgb("canvas", 0.925, 0.933, 0.945, 0.067, 0.067, 0.063);
    white("panelEdge", 0, 0.045, 1, 0.04);
    rgb("raised", 0.937, 0.945, 0.957, 0.165, 0.165, 0.153);
    mixed("popover", 1, 1, 0.176, 0.176, 0.165);
    rgb("well", 0.922, 0.929, 0.945, 0.075, 0.075, 0.071);
    white("wellEdge", 0, 0.045, 1, 0);
    rgb("control", 0.902, 0.91, 0.925, 0.196, 0.192, 0.18);
    white("darkGlassTint", 0.44, 0.52, 0.44, 0.52);
    white("hover", 0, 0.04, 1, 0.05);
    white("pressed", 0, 0.075, 1, 0.09);
    white("onAccent", 1, 1, 1, 1);
    white("selection", 0, 0.065, 1, 0.085);
    mixed("segmentSelected", 1, 1, 0.29, 0.286, 0.271);
    white("segmentShadow", 0, 0.12, 0, 0.25);
    white("ink", 0, 0.88, 1, 0.92);
    white("inkSecondary", 0, 0.66, 1, 0.64);
    white("inkTertiary", 0, 0.56, 1, 0.48);
    white("hairline", 0, 0.07, 1, 0.075);
    rgb("accent", 0.227, 0.396, 0.76, 0.271, 0.443, 0.808);
    rgb("accentText", 0.216, 0.376, 0.741, 0.533, 0.655, 0.933);
    rgb("accentTint", 0.867, 0.902, 0.973, 0.122, 0.161, 0.275);
    rgb("positive", 0.18, 0.49, 0.314, 0.4, 0.737, 0.541);
    rgb("warning", 0.643, 0.365, 0.063, 0.933, 0.643, 0.337);
    rgb("warningTint", 0.975, 0.925, 0.845, 0.24, 0.185, 0.095);
    rgb("critical", 0.757, 0.275, 0.235, 0.933, 0.471, 0.424);
    white("cardShadow", 0, 0.08, 0, 0);
    white("popoverShadow", 0, 0.07, 0, 0.34);
}

void TestTokens::paletteValues()
{
    QFETCH(QString, token);
    QFETCH(bool, dark);
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    QFETCH(double, a);

    // Through the table…
    const QColor fromTable = Palette::valueFor(token, dark);
    QVERIFY2(sameColor(fromTable, r, g, b, a), qPrintable(describe(fromTable)));

    // …and through the object QML reads, in a window of that appearance.
    DesktopSettings settings(fixedAppearance(dark ? "dark" : "light"));
    Palette palette(&settings);
    QCOMPARE(palette.isDark(), dark);
    const QVariant value = palette.property(token.toLatin1().constData());
    QVERIFY2(value.isValid(), "the palette has no property of that name");
    QVERIFY2(sameColor(value.value<QColor>(), r, g, b, a), qPrintable(describe(value.value<QColor>())));
}

void TestTokens::paletteTableIsComplete()
{
    QCOMPARE(Palette::tokens().size(), 29);
    // Every token is a notifying property, so bindings follow an appearance change.
    const QMetaObject &mo = Palette::staticMetaObject;
    for (const PaletteToken &t : Palette::tokens()) {
        const int index = mo.indexOfProperty(t.name);
        QVERIFY2(index >= 0, t.name);
        QVERIFY2(mo.property(index).hasNotifySignal(), t.name);
    }
}

void TestTokens::unknownAppearanceDrawsLight()
{
    const QColor light(Qt::white), dark(Qt::black);
    QCOMPARE(Palette::resolveColor(AppearanceName::Light, dark, light), light);
    QCOMPARE(Palette::resolveColor(AppearanceName::Dark, dark, light), dark);
    QCOMPARE(Palette::resolveColor(AppearanceName::Unknown, dark, light), light);
}

void TestTokens::onlyTheGlassTintIsFixed()
{
    for (const PaletteToken &t : Palette::tokens())
        QCOMPARE(t.dynamic, qstrcmp(t.name, "darkGlassTint") != 0);
}

void TestTokens::cardShadowFollowsAppearance()
{
    DesktopSettings light(fixedAppearance("light"));
    Palette lightPalette(&light);
    Elevation lightElevation(&lightPalette);
    QCOMPARE(lightElevation.card().radius, 16.0);
    QCOMPARE(lightElevation.card().y, 7.0);
    QVERIFY(sameColor(lightElevation.card().color, 0, 0, 0, 0.08));

    DesktopSettings dark(fixedAppearance("dark"));
    Palette darkPalette(&dark);
    Elevation darkElevation(&darkPalette);
    QCOMPARE(darkElevation.card().color.alpha(), 0); // cards cast no shadow in dark
    QCOMPARE(darkElevation.card().radius, 16.0);
}

void TestTokens::springsSettle_data()
{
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

    const auto spring = Motion::spring(Motion::Token(token));
    QVERIFY(spring);
    QCOMPARE(spring->response, response);
    QCOMPARE(spring->damping, damping);

    // Settles: after its settle time the spring stays at rest.
    const double T = spring->settleTime();
    QVERIFY(T > 0.2 && T < 1.5);
    for (double t = T; t < T + 2; t += 0.001)
        QVERIFY2(std::abs(1 - spring->position(t)) < 1e-3, qPrintable(QString::number(t)));

    // The easing curve starts at 0, ends exactly at 1 and follows the spring closely.
    const MotionCurve curve = Motion::curve(Motion::Token(token));
    QCOMPARE(curve.duration, int(std::ceil(T * 1000)));
    QCOMPARE(curve.easing.valueForProgress(0), 0.0);
    QCOMPARE(curve.easing.valueForProgress(1), 1.0);
    // Qt 6.4 overruns its own buffers on splines of more than 10 segments.
    QVERIFY(curve.easing.toCubicSpline().size() / 3 <= 10);
    QCOMPARE(curve.bezier().size(), curve.easing.toCubicSpline().size() * 2);
    for (int i = 1; i < 100; ++i) {
        const double p = i / 100.0;
        const double expected = spring->position(p * T);
        QVERIFY2(std::abs(curve.easing.valueForProgress(p) - expected) < 2e-3,
                 qPrintable(QStringLiteral("at %1: %2 vs %3").arg(p).arg(curve.easing.valueForProgress(p)).arg(expected)));
    }
}

void TestTokens::springShapes()
{
    // Under-damped springs overshoot a little; a damping fraction of 1 never does.
    auto peak = [](const SpringCurve &s) {
        double m = 0;
        for (double t = 0; t < s.settleTime(); t += 0.001)
            m = std::max(m, s.position(t));
        return m;
    };
    QVERIFY(peak(*Motion::spring(Motion::Token::Standard)) > 1.005);
    QVERIFY(peak(*Motion::spring(Motion::Token::Reveal)) <= 1.0);
    // A quicker response settles sooner.
    QVERIFY(Motion::spring(Motion::Token::Control)->settleTime()
            < Motion::spring(Motion::Token::Page)->settleTime());
    // Velocity is the derivative of position.
    const SpringCurve s = *Motion::spring(Motion::Token::Selection);
    for (double t = 0.01; t < 0.5; t += 0.05) {
        const double numeric = (s.position(t + 1e-6) - s.position(t - 1e-6)) / 2e-6;
        QVERIFY(std::abs(numeric - s.velocity(t)) < 1e-3 * std::max(1.0, std::abs(numeric)));
    }
}

void TestTokens::easeOutTokens()
{
    const MotionCurve fade = Motion::curve(Motion::Token::Fade);
    const MotionCurve hover = Motion::curve(Motion::Token::Hover);
    QCOMPARE(fade.duration, 180);
    QCOMPARE(hover.duration, 120);
    // Ease-out: fast start, gentle end, no overshoot.
    QVERIFY(fade.easing.valueForProgress(0.25) > 0.25 + 0.1);
    QVERIFY(fade.easing.valueForProgress(0.9) < 1.0);
    QCOMPARE(fade.easing.valueForProgress(1), 1.0);
    QVERIFY(!Motion::spring(Motion::Token::Fade));
}

void TestTokens::reduceMotionTurnsEveryTokenOff()
{
    DesktopSettings moving(fixedAppearance("light", "0"));
    Motion on(&moving);
    DesktopSettings still(fixedAppearance("light", "1"));
    Motion off(&still);
    QVERIFY(!on.reduceMotion());
    QVERIFY(off.reduceMotion());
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
    QTest::newRow("first item of a page") << 0 << 0.04 << 40;
    QTest::newRow("fourth item") << 3 << 0.04 << 130;
    QTest::newRow("no base delay") << 2 << 0.0 << 60;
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
    QCOMPARE(Typefaces::font(weight, 13).weight(), faceWeight);
}

void TestTokens::fractionalSizesStayFractional()
{
    QCOMPARE(Typefaces::font(QFont::Normal, 12).pixelSize(), 12);
    // Half sizes are kept through a point size at the screen's logical DPI.
    const QFont caption = Typefaces::font(QFont::Normal, 11.5);
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    QVERIFY(std::abs(caption.pointSizeF() * dpi / 72.0 - 11.5) < 0.01);
}

void TestTokens::toneMaps_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("token");
    QTest::addColumn<double>("opacity");

    QTest::newRow("step pending title") << "stepTitle" << int(StepRowState::Pending) << "inkTertiary" << 1.0;
    QTest::newRow("step running title") << "stepTitle" << int(StepRowState::Running) << "ink" << 1.0;
    QTest::newRow("step done title") << "stepTitle" << int(StepRowState::Done) << "ink" << 1.0;
    QTest::newRow("step failed title") << "stepTitle" << int(StepRowState::Failed) << "ink" << 1.0;
    QTest::newRow("step pending ring") << "stepMark" << int(StepRowState::Pending) << "hairline" << 1.0;
    QTest::newRow("step done mark") << "stepMark" << int(StepRowState::Done) << "positive" << 1.0;
    QTest::newRow("step failed mark") << "stepMark" << int(StepRowState::Failed) << "critical" << 1.0;

    QTest::newRow("focus action tile") << "focusTile" << int(FocusTone::Action) << "accentTint" << 1.0;
    QTest::newRow("focus waiting tile") << "focusTile" << int(FocusTone::Waiting) << "accentTint" << 1.0;
    QTest::newRow("focus done tile") << "focusTile" << int(FocusTone::Done) << "positive" << 0.16;
    QTest::newRow("focus problem tile") << "focusTile" << int(FocusTone::Problem) << "critical" << 0.14;
    QTest::newRow("focus action glyph") << "focusGlyph" << int(FocusTone::Action) << "accentText" << 1.0;
    QTest::newRow("focus waiting glyph") << "focusGlyph" << int(FocusTone::Waiting) << "accentText" << 1.0;
    QTest::newRow("focus done glyph") << "focusGlyph" << int(FocusTone::Done) << "positive" << 1.0;
    QTest::newRow("focus problem glyph") << "focusGlyph" << int(FocusTone::Problem) << "critical" << 1.0;

    QTest::newRow("badge positive dot") << "statusDot" << int(StatusBadgeTone::Positive) << "positive" << 1.0;
    QTest::newRow("badge warning dot") << "statusDot" << int(StatusBadgeTone::Warning) << "warning" << 1.0;
    QTest::newRow("badge critical dot") << "statusDot" << int(StatusBadgeTone::Critical) << "critical" << 1.0;
    QTest::newRow("badge neutral dot") << "statusDot" << int(StatusBadgeTone::Neutral) << "inkTertiary" << 1.0;
    QTest::newRow("badge positive text") << "statusText" << int(StatusBadgeTone::Positive) << "positive" << 1.0;
    QTest::newRow("badge warning text") << "statusText" << int(StatusBadgeTone::Warning) << "warning" << 1.0;
    QTest::newRow("badge critical text") << "statusText" << int(StatusBadgeTone::Critical) << "critical" << 1.0;
    QTest::newRow("badge neutral text") << "statusText" << int(StatusBadgeTone::Neutral) << "inkSecondary" << 1.0;

    QTest::newRow("fact neutral") << "factGlyph" << int(FactRowTone::Neutral) << "inkTertiary" << 1.0;
    QTest::newRow("fact positive") << "factGlyph" << int(FactRowTone::Positive) << "positive" << 1.0;
    QTest::newRow("fact warning") << "factGlyph" << int(FactRowTone::Warning) << "warning" << 1.0;

    QTest::newRow("stat normal") << "statValue" << int(StatStripTone::Normal) << "ink" << 1.0;
    QTest::newRow("stat warning") << "statValue" << int(StatStripTone::Warning) << "warning" << 1.0;
    QTest::newRow("stat muted") << "statValue" << int(StatStripTone::Muted) << "inkTertiary" << 1.0;
}

void TestTokens::toneMaps()
{
    QFETCH(QString, map);
    QFETCH(int, value);
    QFETCH(QString, token);
    QFETCH(double, opacity);

    for (bool dark : {false, true}) {
        QColor got;
        if (map == QLatin1String("stepTitle"))
            got = Tones::stepTitleColor(value, dark);
        else if (map == QLatin1String("stepMark"))
            got = Tones::stepMarkColor(value, dark);
        else if (map == QLatin1String("focusTile"))
            got = Tones::focusTileColor(value, dark);
        else if (map == QLatin1String("focusGlyph"))
            got = Tones::focusGlyphColor(value, dark);
        else if (map == QLatin1String("statusDot"))
            got = Tones::statusDotColor(value, dark);
        else if (map == QLatin1String("statusText"))
            got = Tones::statusTextColor(value, dark);
        else if (map == QLatin1String("factGlyph"))
            got = Tones::factGlyphColor(value, dark);
        else if (map == QLatin1String("statValue"))
            got = Tones::statValueColor(value, dark);
        QColor expected = Palette::valueFor(token, dark);
        expected.setAlphaF(float(expected.alphaF() * opacity));
        QVERIFY2(sameColor(got, expected.redF(), expected.greenF(), expected.blueF(), expected.alphaF()),
                 qPrintable(describe(got) + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"))));
    }
}

void TestTokens::hubStatus_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tone");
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
    QTest::newRow("not a number") << qQNaN() << 0.0;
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
    QCOMPARE(Tones::pillHeight(CorvelButtonSize::Regular), 32);
    QCOMPARE(Tones::pillPadding(CorvelButtonSize::Regular), 16);
    QCOMPARE(Tones::pillLabelSize(CorvelButtonSize::Regular), 13);
    QCOMPARE(Tones::pillHeight(CorvelButtonSize::Small), 26);
    QCOMPARE(Tones::pillPadding(CorvelButtonSize::Small), 12);
    QCOMPARE(Tones::pillLabelSize(CorvelButtonSize::Small), 12);
}

void TestTokens::cardPointer()
{
    QCOMPARE(Tones::cardPointer(false, true, true), int(CardButtonPointer::Away));
    QCOMPARE(Tones::cardPointer(true, true, true), int(CardButtonPointer::Down));
    QCOMPARE(Tones::cardPointer(true, false, true), int(CardButtonPointer::Over));
    QCOMPARE(Tones::cardPointer(true, false, false), int(CardButtonPointer::Away));
}

QTEST_MAIN(TestTokens)
#include "tst_tokens.moc"
