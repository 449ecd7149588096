// The short status of a device, as the devices tab's badge and the Zigbee join rows show it.

#include "hubtabs/devicewording.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestDeviceWording : public QObject
{
    Q_OBJECT
private slots:
    void statusLabel_data();
    void statusLabel();
    void capitalisedWords_data();
    void capitalisedWords();
};

void TestDeviceWording::statusLabel_data()
{
    QTest::addColumn<bool>("needsReview");
    QTest::addColumn<QString>("source"); // empty: no recognition
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("label");

    QTest::addRow("review wins over a recognition") << true << u"static"_s << u"zigbee"_s << u"Needs review"_s;
    QTest::addRow("review without a recognition") << true << QString() << u"zigbee"_s << u"Needs review"_s;
    QTest::addRow("static") << false << u"static"_s << u"zigbee"_s << u"Recognised"_s;
    QTest::addRow("custom fields") << false << u"custom-fields"_s << u"zigbee"_s << u"Recognised"_s;
    QTest::addRow("ai") << false << u"ai"_s << u"zigbee"_s << u"Mapped by AI"_s;
    QTest::addRow("imported") << false << u"imported"_s << u"zigbee"_s << u"From a file"_s;
    QTest::addRow("none") << false << u"none"_s << u"zigbee"_s << u"Not recognised"_s;
    QTest::addRow("no recognition") << false << QString() << u"zigbee"_s << u"Zigbee"_s;
    QTest::addRow("a source this build does not know") << false << u"learned"_s << u"matter"_s << u"Matter"_s;
    QTest::addRow("sources are compared exactly") << false << u"AI"_s << u"wifi"_s << u"Wifi"_s;
    QTest::addRow("adapter of several words") << false << QString() << u"MQTT bridge"_s << u"Mqtt Bridge"_s;
    QTest::addRow("empty adapter") << false << QString() << QString() << QString();
}

void TestDeviceWording::statusLabel()
{
    QFETCH(bool, needsReview);
    QFETCH(QString, source);
    QFETCH(QString, adapter);
    QFETCH(QString, label);
    HubDeviceSummary device;
    device.id = u"d1"_s;
    device.adapter = adapter;
    device.needsReview = needsReview;
    if (!source.isNull()) {
        HubDeviceRecognition recognition;
        recognition.source = source;
        device.recognition = recognition;
    }
    QCOMPARE(HubDevicesTab::statusLabel(device), label);
}

void TestDeviceWording::capitalisedWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words");
    QTest::addRow("one word") << u"zigbee"_s << u"Zigbee"_s;
    QTest::addRow("upper case") << u"ZIGBEE"_s << u"Zigbee"_s;
    QTest::addRow("hyphen") << u"matter-bridge"_s << u"Matter-Bridge"_s;
    QTest::addRow("digits") << u"z2m bridge"_s << u"Z2m Bridge"_s;
    QTest::addRow("accented") << u"émetteur ir"_s << u"Émetteur Ir"_s;
}

void TestDeviceWording::capitalisedWords()
{
    QFETCH(QString, text);
    QFETCH(QString, words);
    QCOMPARE(HubDevicesTab::capitalisedWords(text), words);
}

QTEST_GUILESS_MAIN(TestDeviceWording)
#include "tst_devicewording.moc"
