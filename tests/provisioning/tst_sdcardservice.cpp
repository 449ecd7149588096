// Removable disks and Pi boot volumes followed through a stand-in UDisks2 on a
// private bus: cards in and out, readers without cards, internal disks, mounts,
// and ejecting with its fallbacks.
#include "cardfolder.h"
#include "coroutines.h"
#include "fakeudisks.h"
#include "provisioning/sdcardservice.h"
#include "rowreplay.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kReader = QStringLiteral("drives/reader");
// Short object paths: the fake turns them into full ones, and FakeUDisks::path() gives the full
// form wherever a test compares recorded calls.
const QString kDisk = QStringLiteral("block_devices/sdb");
const QString kPart = QStringLiteral("block_devices/sdb1");
// Given to the card's partition and passed to eject(), which uses it to tell this card from
// another under the same device name.
const QString kUUID = QStringLiteral("4A1B-2C3D");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");

// Writes each disk as "sdb:32000000000", so one comparison covers which disks are listed, their
// sizes and their order.
QStringList diskNames(const SDCardService &service)
{
    QStringList names;
    for (const RemovableDisk &disk : service.disks())
        names << disk.bsdName + QLatin1Char(':') + QString::number(disk.sizeBytes);
    return names;
}

// Writes each volume as "sdb1@sdb", the partition and the disk it is on. It doesn't show whether
// the volume still counts as a Pi boot volume; refresh() checks that separately.
QStringList volumeNames(const SDCardService &service)
{
    QStringList names;
    for (const SDBootVolume &volume : service.bootVolumes())
        names << volume.bsdName + QLatin1Char('@') + volume.wholeDiskBSDName;
    return names;
}

QVariantMap mountedAt(const QString &path)
{
    QByteArrayList mounts;
    // UDisks2 gives mount points as byte strings that end in a zero byte, so the fake has to add
    // one. An empty path leaves the list empty, which means not mounted.
    if (!path.isEmpty())
        mounts << path.toUtf8() + '\0';
    return {{QStringLiteral("MountPoints"), QVariant::fromValue(mounts)}};
}

RemovableDisk diskRow(const QString &bsdName, qint64 size)
{
    return RemovableDisk{bsdName, QStringLiteral("Reader ") + bsdName, size};
}

} // namespace

class TestSDCardService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cardInAndOut();
    void internalAndWholeDiskFilesystems();
    void refresh();
    void eject_data();
    void eject();
    void ejectChecksTheCard();
    void noService();
    void serviceAppearsAndGoes();
    void serviceAnswersWithAnError();
    void listRowsReplayOnAView_data();
    void listRowsReplayOnAView();

private:
    void insertCard();
    std::unique_ptr<FakeUDisks> m_fake;
    // The service holds a plain pointer to the source. Members are destroyed in reverse order, so
    // the service, declared after it, goes first even if cleanup() didn't run.
    std::unique_ptr<UDisks2Source> m_source;
    std::unique_ptr<SDCardService> m_service;
    // The partition's mount point is this folder, so it has to stay in place while the service may
    // read the volume.
    CardFolder m_card;
};

// Runs before every test function and every data row, so failures queued in the fake and files
// removed from the card don't reach the next one.
void TestSDCardService::init()
{
    m_fake = std::make_unique<FakeUDisks>();
    QString error;
    QVERIFY2(m_fake->start(&error), qPrintable(error));
    // The session bus carries the fake. The real UDisks2 is on the system bus, so no test can
    // touch this computer's disks.
    m_source = std::make_unique<UDisks2Source>(QDBusConnection::sessionBus());
    m_service = std::make_unique<SDCardService>(m_source.get());
    m_card = CardFolder::fromFixture("bookworm-lite");
}

void TestSDCardService::cleanup()
{
    // Taken down in the reverse of the order in init(): the service uses the source, and the
    // source talks to the fake.
    m_service.reset();
    m_source.reset();
    m_fake.reset();
}

// Adds a 32 GB disk and its mounted boot partition. Both refer to the reader, which the test has
// to add first.
void TestSDCardService::insertCard()
{
    m_fake->add(kDisk, FakeUDisks::disk("sdb", 32'000'000'000, kReader));
    m_fake->add(kPart, FakeUDisks::partition("sdb1", kDisk, kReader, m_card.path, "bootfs", kUUID));
}

void TestSDCardService::cardInAndOut()
{
    // A reader already attached, without a card.
    m_fake->add(kReader, FakeUDisks::drive(true, true, true));
    // A size of 0 stands for a reader without a card; such a disk must not be listed.
    m_fake->add(kDisk, FakeUDisks::disk("sdb", 0, kReader));
    // The spies and the replaying views are set up before start(), so they see the very first rows
    // arrive as well.
    QSignalSpy resets(m_service->disksModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_service->disksModel(), &QAbstractItemModel::rowsInserted);
    const auto bsdName = [](const QModelIndex &index) {
        const QVariant row = index.data(Qt::UserRole);
        // One function names the rows of both models. Asking a QVariant for the wrong type would
        // give a default value with an empty name, so the type is checked first.
        return row.metaType() == QMetaType::fromType<SDBootVolume>() ? row.value<SDBootVolume>().bsdName
                                                                     : row.value<RemovableDisk>().bsdName;
    };
    RowReplay disksView(m_service->disksModel(), bsdName);
    RowReplay volumesView(m_service->bootVolumesModel(), bsdName);
    awaitTask(m_service->start());
    QVERIFY(m_service->isStarted());
    QCOMPARE(diskNames(*m_service), QStringList());

    // The card goes in: a size and a mounted partition.
    m_fake->change(kDisk, "org.freedesktop.UDisks2.Block", {{"Size", QVariant::fromValue(qulonglong(32'000'000'000))}});
    m_fake->add(kPart, FakeUDisks::partition("sdb1", kDisk, kReader, m_card.path, "bootfs", kUUID));
    // Waiting for the volume is enough to compare the disks right after it, since the change of
    // size was sent before the partition.
    QTRY_COMPARE(volumeNames(*m_service), QStringList{"sdb1@sdb"});
    QCOMPARE(diskNames(*m_service), QStringList{"sdb:32000000000"});
    QCOMPARE(m_service->disks().first().name, QString("Generic SD Reader"));
    const SDBootVolume volume = m_service->bootVolumes().first();
    QCOMPARE(volume.url, QUrl::fromLocalFile(m_card.path));
    QCOMPARE(volume.volumeName, QString("bootfs"));
    QCOMPARE(volume.volumeUUID, std::optional<QString>(kUUID));
    // The stage comes from the card's own "issue.txt", which shows that the volume was read from
    // the mounted folder and not just from the disk service's properties.
    QCOMPARE(volume.imagePiGenStage, std::optional<qint64>(2));
    QCOMPARE(m_service->disksModel()->rowCount(), 1);
    QCOMPARE(m_service->bootVolumesModel()->data(m_service->bootVolumesModel()->index(0), Qt::UserRole).value<SDBootVolume>(),
             volume);

    // Unmounted, then mounted again.
    m_fake->change(kPart, kFilesystem, mountedAt({}));
    QTRY_COMPARE(volumeNames(*m_service), QStringList());
    m_fake->change(kPart, kFilesystem, mountedAt(m_card.path));
    QTRY_COMPARE(volumeNames(*m_service), QStringList{"sdb1@sdb"});

    // A second card in a second reader sorts by device name.
    m_fake->add("drives/other", FakeUDisks::drive(false, true, false));
    m_fake->add("block_devices/mmcblk0", FakeUDisks::disk("mmcblk0", 8'000'000'000, "drives/other"));
    // "mmcblk0" was added last but comes first: rows are ordered by name, not by arrival.
    QTRY_COMPARE(diskNames(*m_service), QStringList({"mmcblk0:8000000000", "sdb:32000000000"}));

    // The card comes out: the partition and the disk go.
    m_fake->remove(kPart);
    // The disk object stays, as the reader is still attached; only its size goes back to 0, and
    // that takes it off the list.
    m_fake->change(kDisk, "org.freedesktop.UDisks2.Block", {{"Size", QVariant::fromValue(qulonglong(0))}});
    QTRY_COMPARE(diskNames(*m_service), QStringList{"mmcblk0:8000000000"});
    QCOMPARE(volumeNames(*m_service), QStringList());
    // Checked before stop(), so it covers the whole stay of both cards: a model reset would make a
    // view lose its selection and scroll position.
    QCOMPARE(resets.count(), 0);
    QVERIFY(inserted.count() >= 2);
    // The view built its rows from the model's signals alone, so an insertion or removal announced
    // for the wrong row would show up here.
    QCOMPARE(disksView.rows(), QStringList{"mmcblk0"});
    QCOMPARE(volumesView.rows(), QStringList());

    m_service->stop();
    // Compared without waiting: stop() has emptied the lists by the time it returns.
    QCOMPARE(diskNames(*m_service), QStringList());
    QCOMPARE(m_service->disksModel()->rowCount(), 0);
    // Started again, the lists fill from what is attached.
    awaitTask(m_service->start());
    // Only "mmcblk0" comes back, because "sdb" is still attached with size 0.
    QCOMPARE(diskNames(*m_service), QStringList{"mmcblk0:8000000000"});
}

void TestSDCardService::internalAndWholeDiskFilesystems()
{
    // An internal disk that reports removable media, and a stick formatted
    // without partitions whose filesystem holds a boot folder.
    m_fake->add("drives/internal", FakeUDisks::drive(true, true, true));
    m_fake->add("block_devices/nvme0n1", FakeUDisks::disk("nvme0n1", 1'000'000'000, "drives/internal", true));
    FakeUDisks::Interfaces internalPart =
        FakeUDisks::partition("nvme0n1p1", "block_devices/nvme0n1", "drives/internal", m_card.path, "bootfs", "1");
    // HintSystem is how UDisks2 marks a device as part of the computer. It keeps this disk off the
    // list although its drive reports removable media, and its partition too, although that holds
    // a complete boot folder.
    internalPart["org.freedesktop.UDisks2.Block"]["HintSystem"] = true;
    m_fake->add("block_devices/nvme0n1p1", internalPart);

    m_fake->add("drives/stick", FakeUDisks::drive(true, false, false));
    FakeUDisks::Interfaces whole = FakeUDisks::disk("sdc", 4'000'000'000, "drives/stick");
    // The filesystem sits on the disk itself, with no partition. The folder has both marker files,
    // so the missing partition is the only reason it isn't a boot volume; the disk is listed all
    // the same.
    whole.insert(kFilesystem, mountedAt(m_card.path));
    m_fake->add("block_devices/sdc", whole);

    // A card whose boot partition lacks config.txt.
    const CardFolder half = CardFolder::withFiles({{"cmdline.txt", ""}});
    m_fake->add(kReader, FakeUDisks::drive(true, true, true));
    m_fake->add(kDisk, FakeUDisks::disk("sdb", 2'000'000'000, kReader));
    m_fake->add(kPart, FakeUDisks::partition("sdb1", kDisk, kReader, half.path, "bootfs", kUUID));

    awaitTask(m_service->start());
    // "sdb" is listed as a disk although its partition isn't a Pi boot volume: the two lists are
    // decided separately.
    QCOMPARE(diskNames(*m_service), QStringList({"sdb:2000000000", "sdc:4000000000"}));
    QCOMPARE(volumeNames(*m_service), QStringList());
}

void TestSDCardService::refresh()
{
    m_fake->add(kReader, FakeUDisks::drive(true, true, true));
    insertCard();
    awaitTask(m_service->start());
    QCOMPARE(volumeNames(*m_service), QStringList{"sdb1@sdb"});
    SDBootVolume unknown = m_service->bootVolumes().first();
    // A copy with a name that isn't listed: refreshing it must leave the listed volume alone.
    unknown.bsdName = "sdz1";
    m_service->refresh(unknown);
    QVERIFY(m_service->bootVolumes().first().isRaspberryPiBoot);

    QVERIFY(QFile::remove(m_card.file("config.txt")));
    m_service->refresh(m_service->bootVolumes().first());
    // A volume already listed stays after it loses a marker file and only its flag changes,
    // whereas one that lacks the marker when first seen isn't listed at all.
    QCOMPARE(volumeNames(*m_service), QStringList{"sdb1@sdb"});
    QVERIFY(!m_service->bootVolumes().first().isRaspberryPiBoot);
    // An unrelated change keeps the re-read entry as it is.
    m_fake->add("drives/other", FakeUDisks::drive(false, true, false));
    m_fake->add("block_devices/sdd", FakeUDisks::disk("sdd", 1000, "drives/other"));
    // The second disk shows that the service has taken in the new list. If that had classified the
    // card afresh, "sdb1" would now be gone, since its "config.txt" is missing.
    QTRY_COMPARE(m_service->disks().size(), 2);
    QCOMPARE(volumeNames(*m_service), QStringList{"sdb1@sdb"});
}

void TestSDCardService::eject_data()
{
    // In the second part, 0 limits the failure to a plain unmount and -1 matches plain and forced
    // calls alike. "Unmount:0:1:busy" therefore refuses one plain unmount, and the forced one
    // after it succeeds.
    QTest::addColumn<QStringList>("failures"); // method:forced:times:message
    QTest::addColumn<bool>("ejectable");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("calls");
    // The calls as the fake records them; a forced unmount has " force" after its path.
    const QString unmount = "Unmount " + FakeUDisks::path(kPart);
    const QString eject = "Eject " + FakeUDisks::path(kReader);
    const QString powerOff = "PowerOff " + FakeUDisks::path(kReader);
    using R = SDCardService::EjectResult;
    QTest::addRow("ejected") << QStringList{} << true << int(R::ejected) << QString() << QStringList{unmount, eject};
    // For a drive that says it can't eject, Eject isn't even tried: the power is cut right after
    // the unmount.
    QTest::addRow("powered off when it can't eject")
        << QStringList{} << false << int(R::ejected) << QString() << QStringList{unmount, powerOff};
    QTest::addRow("busy, then forced")
        << QStringList{"Unmount:0:1:busy"} << true << int(R::ejected) << QString()
        << QStringList{unmount, unmount + " force", eject};
    // Powering off is also the fallback when Eject fails. When both fail, the whole round is
    // repeated with a forced unmount, hence six calls and two failures for each method. The card
    // is unmounted by then, so the result is unmountedOnly, not failed.
    QTest::addRow("eject failing after unmount")
        << QStringList{"Eject:-1:2:no", "PowerOff:-1:2:no"} << true << int(R::unmountedOnly) << QString()
        << QStringList{unmount, eject, powerOff, unmount + " force", eject, powerOff};
    // Two failures use up the plain and the forced unmount, and nothing is ejected while the card
    // is still mounted. The daemon's message is shown without the spaces and line break around it.
    QTest::addRow("forced unmount refused with its reason")
        << QStringList{"Unmount:-1:2:  Target is busy.\n"} << true << int(R::failed) << QString("Target is busy.")
        << QStringList{unmount, unmount + " force"};
    // The text after the last colon is empty, so there is no reason to pass on and the service's
    // own sentence takes its place.
    QTest::addRow("forced unmount refused without a reason")
        << QStringList{"Unmount:-1:2:"} << true << int(R::failed)
        << QString("The system wouldn't eject the card and didn't say why. Eject it from the file manager, then put it "
                   "in the Pi.")
        << QStringList{unmount, unmount + " force"};
}

void TestSDCardService::eject()
{
    QFETCH(QStringList, failures);
    QFETCH(bool, ejectable);
    QFETCH(int, result);
    QFETCH(QString, problem);
    QFETCH(QStringList, calls);
    m_fake->add(kReader, FakeUDisks::drive(true, ejectable, true));
    insertCard();
    for (const QString &failure : failures) {
        const QStringList parts = failure.split(':');
        // Joining from the fourth part on puts back colons that belong to the message. Note the
        // order of the arguments: the count and the forced flag are swapped compared with the
        // row's text.
        m_fake->failNext(parts.at(0), parts.mid(3).join(':'), parts.at(2).toInt(), parts.at(1).toInt());
    }
    awaitTask(m_service->start());
    const SDCardService::EjectOutcome outcome = awaitTask(m_service->eject("sdb", kUUID));
    QCOMPARE(int(outcome.result), result);
    QCOMPARE(outcome.problem, problem);
    // Compares the complete list in order, so an extra call or one made too early fails as well.
    QCOMPARE(m_fake->calls(), calls);
}

void TestSDCardService::ejectChecksTheCard()
{
    m_fake->add(kReader, FakeUDisks::drive(true, true, true));
    insertCard();
    awaitTask(m_service->start());
    // The name now belongs to a disk without the prepared filesystem.
    SDCardService::EjectOutcome outcome = awaitTask(m_service->eject("sdb", QString("0000-0000")));
    QCOMPARE(outcome.result, SDCardService::EjectResult::failed);
    QVERIFY(outcome.problem.contains("another disk"));
    outcome = awaitTask(m_service->eject("sdq", kUUID));
    QCOMPARE(outcome.result, SDCardService::EjectResult::failed);
    // Both refusals have to come before the first unmount, so that a wrong disk isn't touched at
    // all.
    QCOMPARE(m_fake->calls(), QStringList());
}

void TestSDCardService::noService()
{
    m_fake.reset(); // nobody owns the name
    // start() has to finish even when nobody answers on the bus; the lists just stay empty.
    awaitTask(m_service->start());
    QCOMPARE(diskNames(*m_service), QStringList());
    const SDCardService::EjectOutcome outcome = awaitTask(m_service->eject("sdb"));
    QCOMPARE(outcome.result, SDCardService::EjectResult::failed);
    QCOMPARE(outcome.problem,
             QString("This computer has no udisks, so Corvel can't eject the card. Eject it from the file manager instead."));
}

// No disk service when the lists are asked for: they stay empty and the service says why; the
// service starting later fills them without another start(), and its going empties them.
void TestSDCardService::serviceAppearsAndGoes()
{
    // The fake gives up its bus name but keeps its objects, so the card added next is unknown to
    // the service until the name returns.
    m_fake->withdraw();
    m_fake->add(kReader, FakeUDisks::drive(true, true, true));
    insertCard();
    QSignalSpy problems(m_service.get(), &SDCardService::serviceProblemChanged);
    awaitTask(m_service->start());
    QCOMPARE(volumeNames(*m_service), QStringList());
    QVERIFY(m_service->serviceProblem());
    QVERIFY(m_service->serviceProblem()->missing);
    // One signal for one problem: finding the service absent must not be announced repeatedly
    // during start().
    QCOMPARE(problems.size(), 1);

    QVERIFY(m_fake->restore());
    // start() isn't called again: the service follows the bus name and lists the card once the
    // name has an owner.
    QTRY_COMPARE(volumeNames(*m_service), QStringList{"sdb1@sdb"});
    QCOMPARE(m_service->serviceProblem(), std::nullopt);

    m_fake->withdraw();
    QTRY_COMPARE(volumeNames(*m_service), QStringList());
    QVERIFY(m_service->serviceProblem() && m_service->serviceProblem()->missing);
    QCOMPARE(diskNames(*m_service), QStringList());

    // Stopped, the service says nothing about a problem and no longer follows the name.
    m_service->stop();
    QCOMPARE(m_service->serviceProblem(), std::nullopt);
    QVERIFY(m_fake->restore());
    // Something that must not happen can't be waited for, so the event loop gets 50 ms in which a
    // service still following the name would fill its lists.
    QTest::qWait(50);
    QCOMPARE(volumeNames(*m_service), QStringList());
}

// A service that answers with an error: its text is kept, and the next try (after the retry
// interval) lists the card.
void TestSDCardService::serviceAnswersWithAnError()
{
    m_fake->add(kReader, FakeUDisks::drive(true, true, true));
    insertCard();
    m_fake->failNext("GetManagedObjects", "Daemon is shutting down");
    // Set before start(), so the first retry already uses the short interval and the test needn't
    // sit through the normal one.
    m_service->setRetryInterval(std::chrono::milliseconds(20));
    awaitTask(m_service->start());
    // The flag is false because the service is there and answered; only its answer was an error,
    // and the text is kept word for word.
    QCOMPARE(m_service->serviceProblem(), std::optional(DiskServiceProblem{false, "Daemon is shutting down"}));
    // No events are handled between the end of start() and this comparison, so the retry due after
    // 20 ms can't have filled the list yet.
    QCOMPARE(volumeNames(*m_service), QStringList());
    QTRY_COMPARE(volumeNames(*m_service), QStringList{"sdb1@sdb"});
    QCOMPARE(m_service->serviceProblem(), std::nullopt);
}

// The list the page shows follows each new list from the disk service with row changes only.
void TestSDCardService::listRowsReplayOnAView_data()
{
    QTest::addColumn<QVariantList>("before");
    QTest::addColumn<QVariantList>("after");
    const QVariant a = QVariant::fromValue(diskRow("mmcblk0", 8));
    const QVariant b = QVariant::fromValue(diskRow("sda", 16));
    // Same device name as b with another size, so the model should report a changed row rather
    // than one removed and one added.
    const QVariant bBigger = QVariant::fromValue(diskRow("sda", 32));
    const QVariant c = QVariant::fromValue(diskRow("sdb", 64));
    QTest::addRow("first disks") << QVariantList{} << QVariantList{a, c};
    QTest::addRow("one between") << QVariantList{a, c} << QVariantList{a, b, c};
    QTest::addRow("one changes") << QVariantList{a, b, c} << QVariantList{a, bBigger, c};
    QTest::addRow("first goes") << QVariantList{a, b, c} << QVariantList{b, c};
    QTest::addRow("all go") << QVariantList{a, b, c} << QVariantList{};
}

void TestSDCardService::listRowsReplayOnAView()
{
    QFETCH(QVariantList, before);
    QFETCH(QVariantList, after);
    const auto text = [](const QModelIndex &index) {
        const RemovableDisk disk = index.data(Qt::UserRole).value<RemovableDisk>();
        // The size is part of the text; with the name alone, the row where only the size changes
        // would pass even if no change was signalled.
        return disk.bsdName + QLatin1Char(':') + QString::number(disk.sizeBytes);
    };
    SDCardListModel model;
    // Checks the model's own consistency at each change it signals and reports a violation as a
    // test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(before);
    // Created after the first rows are set, so it starts from "before" and replays only the step
    // to "after".
    RowReplay view(&model, text);
    model.setRows(after);
    QStringList expected;
    for (const QVariant &row : std::as_const(after))
        expected << row.value<RemovableDisk>().bsdName + QLatin1Char(':')
                + QString::number(row.value<RemovableDisk>().sizeBytes);
    QCOMPARE(view.current(), expected);
    QCOMPARE(view.rows(), expected);
    // Right final rows could also come from a reset, so the count is checked on its own.
    QCOMPARE(view.resets, 0);
}

QTEST_GUILESS_MAIN(TestSDCardService)
#include "tst_sdcardservice.moc"
