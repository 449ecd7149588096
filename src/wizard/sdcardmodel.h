#pragma once

// SDCardModel: the SD card page of the wizard. The user puts a Raspberry Pi OS card in, picks it,
// may give it a Wi-Fi network, confirms, and the card gets the first-boot installer (or, when it
// already carries it, is handed on unchanged); the wizard then moves to the first-boot stage.
// Nothing is written to a card before the user confirms.
//
// The page owns its card service and follows its boot volumes from appear() to disappear(). Every
// action looks the selected card up in the service's list at the moment it runs, so a card that
// left meanwhile is never written.
//
// Secrets: the Wi-Fi password is write-only from QML, is never logged, never reaches a record
// file or a sentence, and is emptied when the page goes. Preparing checks the hub installer's
// digest first (over the network); a write whose check ends after the page went, after the card
// left or after another card was picked writes nothing. The app key's load ending after the page
// went is dropped.

#include "connection/keyedrowsmodel.h"
#include "provisioning/sdcarddisks.h"
#include "provisioning/sdcardservice.h"
#include "provisioning/sdpreparedcard.h"
#include "provisioning/sdprovisioner.h"
#include "wizard/foundhubsmodel.h"
#include "wizard/sdcardrules.h"
#include "wizard/wizardmodel.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The "Changes to the card" lines, updated row by row (a line is known by its slot).
class SDCardChangesModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SDCardModel")
public:
    using KeyedRowsModel::KeyedRowsModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(const QList<SDCardChange> &rows);
    const QList<SDCardChange> &rows() const { return m_rows; }
private:
    QList<SDCardChange> m_rows;
};

// The page's fixed texts, for the view.
struct SDCardPageTexts
{
    Q_GADGET
    QML_VALUE_TYPE(sdCardPageTexts)
    Q_PROPERTY(QStringList imagerSteps MEMBER imagerSteps CONSTANT)
    Q_PROPERTY(QString getImager MEMBER getImager CONSTANT)
    Q_PROPERTY(QString getImagerAccessible MEMBER getImagerAccessible CONSTANT)
    Q_PROPERTY(QString waitingStatus MEMBER waitingStatus CONSTANT)
    Q_PROPERTY(QString systemCard MEMBER systemCard CONSTANT)
    Q_PROPERTY(QString thirtyTwoBitNote MEMBER thirtyTwoBitNote CONSTANT)
    Q_PROPERTY(QString getImagerLink MEMBER getImagerLink CONSTANT)
    Q_PROPERTY(QString needsUserNote MEMBER needsUserNote CONSTANT)
    Q_PROPERTY(QString chooseAnotherCard MEMBER chooseAnotherCard CONSTANT)
    Q_PROPERTY(QString chooseAnother MEMBER chooseAnother CONSTANT)
    Q_PROPERTY(QString desktopNote MEMBER desktopNote CONSTANT)
    Q_PROPERTY(QString networkLabel MEMBER networkLabel CONSTANT)
    Q_PROPERTY(QString networkPrompt MEMBER networkPrompt CONSTANT)
    Q_PROPERTY(QString passwordLabel MEMBER passwordLabel CONSTANT)
    Q_PROPERTY(QString passwordPrompt MEMBER passwordPrompt CONSTANT)
    Q_PROPERTY(QString passwordFootnote MEMBER passwordFootnote CONSTANT)
    Q_PROPERTY(QString prepareAgain MEMBER prepareAgain CONSTANT)
    Q_PROPERTY(QString prepareCard MEMBER prepareCard CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString tryAgain MEMBER tryAgain CONSTANT)
    Q_PROPERTY(QString back MEMBER back CONSTANT)
    Q_PROPERTY(QString changesLabel MEMBER changesLabel CONSTANT)
    Q_PROPERTY(QString zigbeeQuestion MEMBER zigbeeQuestion CONSTANT)
    Q_PROPERTY(QStringList zigbeeParagraphs MEMBER zigbeeParagraphs CONSTANT)
    Q_PROPERTY(QString preparing MEMBER preparing CONSTANT)

public:
    QStringList imagerSteps;
    QString getImager;
    QString getImagerAccessible;
    QString waitingStatus;
    QString systemCard;
    QString thirtyTwoBitNote;
    QString getImagerLink;
    QString needsUserNote;
    QString chooseAnotherCard;
    QString chooseAnother;
    QString desktopNote;
    QString networkLabel;
    QString networkPrompt;
    QString passwordLabel;
    QString passwordPrompt;
    QString passwordFootnote;
    QString prepareAgain;
    QString prepareCard;
    QString cancel;
    QString tryAgain;
    QString back;
    QString changesLabel;
    QString zigbeeQuestion;
    QStringList zigbeeParagraphs;
    QString preparing;

    static SDCardPageTexts make();
};

class SDCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StageCallbacks *callbacks READ callbacks WRITE setCallbacks NOTIFY callbacksChanged)
    Q_PROPERTY(QAbstractItemModel *volumes READ volumes CONSTANT)
    Q_PROPERTY(SDCardChangesModel *changes READ changes CONSTANT)
    Q_PROPERTY(SDCardPageTexts texts READ texts CONSTANT)

    Q_PROPERTY(int phase READ phase NOTIFY changed)
    Q_PROPERTY(int panel READ panel NOTIFY changed)
    Q_PROPERTY(WizardPanelHead head READ head NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int volumeCount READ volumeCount NOTIFY changed)
    Q_PROPERTY(QString diskServiceProblem READ diskServiceProblem NOTIFY changed)
    Q_PROPERTY(QString selectedBSDName READ selectedBSDName NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString chosenCardLine READ chosenCardLine NOTIFY changed)
    Q_PROPERTY(bool showsChooseAnother READ showsChooseAnother NOTIFY changed)
    Q_PROPERTY(bool showsDesktopNote READ showsDesktopNote NOTIFY changed)
    Q_PROPERTY(QString userNameProblem READ userNameProblem NOTIFY changed)
    Q_PROPERTY(bool alreadyPrepared READ alreadyPrepared NOTIFY changed)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY changed)

    Q_PROPERTY(bool configureWiFi READ configureWiFi NOTIFY changed)
    Q_PROPERTY(QString wifiSSID READ wifiSSID WRITE setWifiSSID NOTIFY changed)
    Q_PROPERTY(QString wifiSummary READ wifiSummary NOTIFY changed)
    Q_PROPERTY(bool wifiWarns READ wifiWarns NOTIFY changed)
    Q_PROPERTY(QString wifiButtonLabel READ wifiButtonLabel NOTIFY changed)
    Q_PROPERTY(bool wifiNeedsName READ wifiNeedsName NOTIFY changed)
    Q_PROPERTY(QString wifiPasswordProblem READ wifiPasswordProblem NOTIFY changed)

    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(bool showsPrepareAgain READ showsPrepareAgain NOTIFY changed)
    Q_PROPERTY(bool prepareAgainEnabled READ prepareAgainEnabled NOTIFY changed)
    Q_PROPERTY(QString actionHint READ actionHint NOTIFY changed)
    Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY changed)

    Q_PROPERTY(bool showsConfirmation READ showsConfirmation NOTIFY changed)
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY changed)
    Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY changed)
    Q_PROPERTY(bool showsChanges READ showsChanges NOTIFY changed)

public:
    using KeyLoader = std::function<QCoro::Task<std::optional<QString>>()>;
    // The installer's SHA-256 as this computer downloads it now; none when it cannot.
    using DigestSource = std::function<QCoro::Task<std::optional<QString>>(QPointer<QObject> owner)>;

    // With the system's UDisks2 service.
    explicit SDCardModel(QObject *parent = nullptr);
    // With a disk source the model does not own (tests hand in one on a private bus).
    explicit SDCardModel(DiskSource *source, QObject *parent = nullptr);
    ~SDCardModel() override;

    StageCallbacks *callbacks() const { return m_callbacks; }
    void setCallbacks(StageCallbacks *callbacks);

    // Seams; set before appear().
    void setKeyLoader(KeyLoader loader) { m_keyLoader = std::move(loader); }
    void setDigestSource(DigestSource source) { m_digestSource = std::move(source); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setLocale(const QLocale &locale) { m_locale = locale; }
    void setLinkOpener(std::function<void(const QUrl &)> opener) { m_openLink = std::move(opener); }

    SDCardService *cardService() { return m_service; }
    QAbstractItemModel *volumes() { return m_service->bootVolumesModel(); }
    SDCardChangesModel *changes() { return &m_changes; }
    static SDCardPageTexts texts() { return SDCardPageTexts::make(); }

    int phase() const { return m_phase; }
    int panel() const;
    WizardPanelHead head() const;
    QString errorText() const { return m_errorText.value_or(QString()); }
    int volumeCount() const { return int(m_service->bootVolumes().size()); }
    // Why no card can turn up while the disk service is missing or failing; empty otherwise.
    QString diskServiceProblem() const { return SDCardRules::diskServiceSentence(m_service->serviceProblem()); }
    QString selectedBSDName() const { return m_selected.value_or(QString()); }
    bool hasSelection() const { return selectedVolume().has_value(); }
    QString chosenCardLine() const;
    bool showsChooseAnother() const { return volumeCount() >= 2; }
    bool showsDesktopNote() const { return m_configuration && m_configuration->hasDesktop == true; }
    // Why the card's user name is of no use on the Pi; empty when it is. Such a name is never
    // stored with the card nor remembered.
    QString userNameProblem() const { return SDCardRules::userNameProblem(m_configuration); }
    bool alreadyPrepared() const { return m_alreadyPrepared; }
    bool hasKey() const { return m_authorizedKey.has_value(); }
    const std::optional<SDCardConfiguration> &cardConfiguration() const { return m_configuration; }

    bool configureWiFi() const { return m_configureWiFi; }
    QString wifiSSID() const { return m_wifiSSID; }
    void setWifiSSID(const QString &ssid);
    // The password field's text; there is no way to read it back.
    Q_INVOKABLE void setWifiPassword(const QString &password);
    QString wifiSummary() const { return SDCardRules::wifiSummary(m_configuration); }
    bool wifiWarns() const { return SDCardRules::wifiWarns(m_configuration); }
    QString wifiButtonLabel() const { return SDCardRules::wifiButtonLabel(m_configuration, m_configureWiFi); }
    bool wifiNeedsName() const { return SDCardRules::wifiNeedsName(m_configureWiFi, m_wifiSSID); }
    // With Wi-Fi on, why the password cannot be used; empty when it can.
    QString wifiPasswordProblem() const;

    QString primaryTitle() const;
    bool primaryEnabled() const;
    bool showsPrepareAgain() const { return m_alreadyPrepared; }
    bool prepareAgainEnabled() const;
    QString actionHint() const;
    bool isPreparing() const { return m_isPreparing; }

    bool showsConfirmation() const { return m_showsConfirmation; }
    QString confirmationTitle() const { return SDCardRules::confirmationTitle(selectedVolume()); }
    QString confirmationMessage() const;
    bool showsChanges() const;

    // The boot volume the user picked, as the service lists it now.
    std::optional<SDBootVolume> selectedVolume() const;
    // What the write would carry now (the password included; never logged).
    SDProvisioner::Options currentOptions(const QString &installID) const;

    Q_INVOKABLE QString volumeLine(const SDBootVolume &volume) const { return SDCardRules::volumeLine(volume); }

    // The page came on screen / went.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    Q_INVOKABLE void select(const QString &bsdName);
    Q_INVOKABLE void chooseAnother();
    Q_INVOKABLE void toggleWiFi();
    // The primary button (or Return): the confirmation for a card to write, the hand-on for a
    // prepared one.
    Q_INVOKABLE void pressPrimary();
    Q_INVOKABLE void pressPrepareAgain();
    // "Prepare card" in the confirmation; "Cancel" or dismissing it.
    Q_INVOKABLE void confirmPrepare();
    Q_INVOKABLE void dismissConfirmation();
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openImagerDownload();

    // Writes the selected card; finishes once written or refused (or at once when nothing is
    // selected). Started by confirmPrepare().
    QCoro::Task<> prepare();
    // Hands on a card that already carries the installer.
    void takeToPi();

signals:
    void callbacksChanged();
    void changed();
    // The card was written or handed on; the record is what the wizard was given.
    void prepared(const SDPreparedCard &card);

private:
    void init();
    void bootVolumesChanged();
    void readSelection();
    void rememberPi() const;
    void finish(const SDBootVolume &volume, const QStringList &narration, const std::optional<QString> &installID);
    void update();

    std::unique_ptr<DiskSource> m_ownedSource;
    SDCardService *m_service = nullptr;
    QPointer<StageCallbacks> m_callbacks;
    SDCardChangesModel m_changes;

    KeyLoader m_keyLoader;
    DigestSource m_digestSource;
    std::function<QDateTime()> m_clock;
    QLocale m_locale = QLocale::system();
    std::function<void(const QUrl &)> m_openLink;

    SDCardPhase::Phase m_phase = SDCardPhase::Waiting;
    bool m_configureWiFi = false;
    QString m_wifiSSID;
    QString m_wifiPassword;
    std::optional<QString> m_errorText;
    std::optional<SDCardConfiguration> m_configuration;
    std::optional<QString> m_selected;
    bool m_showsConfirmation = false;
    std::optional<QString> m_authorizedKey;
    bool m_alreadyPrepared = false;
    bool m_isPreparing = false;
    bool m_shown = false;
    quint64 m_showing = 0; // counts appearances: work begun in an earlier one is stale
};
