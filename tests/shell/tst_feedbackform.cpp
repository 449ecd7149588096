// The feedback form's phases, notes and kept draft, sending to a stand-in service on 127.0.0.1.
#include "feedbackstandin.h"
#include "shell/feedbackformmodel.h"
#include "shell/feedbackmodel.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Short enough to wait out in a test, and far below the 2000 ms that the waits for closeRequested
// allow.
constexpr auto kCloseDelay = 60ms;

// A service stand-in, the process's feedback model pointed at it, and a form over the model.
struct Fixture
{
    // Declared before the model and so destroyed after it. Forms opened in a test are created
    // after the fixture and go first, so the model they point at is still there.
    FeedbackServiceStandIn service;
    std::unique_ptr<FeedbackModel> model;

    // Has to succeed before openForm() is called: the model is created here, once the service has
    // a port to put in the endpoint.
    bool start()
    {
        if (!service.start())
            return false;
        FeedbackClient::Settings settings;
        settings.endpoint = service.endpoint();
        // Shorter than the 5 seconds waitForSend allows, so a send without an answer ends as a
        // failure before the test stops waiting.
        settings.timeout = 2s;
        settings.allowPlainHttp = true;
        model = std::make_unique<FeedbackModel>(nullptr, settings);
        return true;
    }

    std::unique_ptr<FeedbackFormModel> openForm()
    {
        // Follows the life of a window: configure, attach the model, then appear. Every form
        // opened from one fixture shares its model, so a draft can pass from one form to the next.
        auto form = std::make_unique<FeedbackFormModel>();
        form->setCloseDelay(kCloseDelay);
        form->setModel(model.get());
        form->appear();
        return form;
    }
};

bool waitForSend(FeedbackModel *model)
{
    // The spy is set up before isSending is checked, so no finish can slip between the two. True
    // means the send has ended, whether it succeeded or failed.
    QSignalSpy finished(model, &FeedbackModel::sendFinished);
    return !model->isSending() || finished.wait(5000);
}

} // namespace

class TestFeedbackForm : public QObject
{
    Q_OBJECT
private slots:
    void failureThenEdit();
    void success_data();
    void success();
    void closeDuringSent();
    void blankMessageOnClose();
    void draftKeptBetweenOpenings();
    void closedMidSend();
    void reopenedMidSend();
    void editsWhileSending();
    void notes();
};

void TestFeedbackForm::failureThenEdit()
{
    Fixture f;
    QVERIFY(f.start());
    f.service.answer(429, "{\"error\":\"busy\"}");
    auto form = f.openForm();
    form->setMessage(u"Pairing fails at step 3."_s);
    QVERIFY(form->canSend());
    form->send();
    // send() changes the phase before it returns; the answer can arrive only once waitForSend runs
    // the event loop.
    QCOMPARE(form->phase(), FeedbackPhase::Sending);
    QCOMPARE(form->sendTitle(), u"Sending…"_s);
    QVERIFY(!form->canSend());
    QVERIFY(waitForSend(f.model.get()));

    QCOMPARE(form->phase(), FeedbackPhase::Failed);
    QCOMPARE(form->statusNote(), feedbackFailureSentence(FeedbackFailure::Busy));
    QCOMPARE(form->statusSymbol(), u"exclamationmark.triangle"_s);
    QVERIFY(form->statusIsWarning());
    QCOMPARE(form->sendTitle(), u"Send"_s);
    QVERIFY(form->canSend());
    // The draft stays, in the form and in the model.
    QCOMPARE(f.model->draft().message, u"Pairing fails at step 3."_s);

    // Any edit returns the form to writing and the sentence goes.
    form->setMessage(u"Pairing fails at step 3!"_s);
    QCOMPARE(form->phase(), FeedbackPhase::Writing);
    QVERIFY(!form->hasStatusNote());
    QCOMPARE(f.model->draft().message, u"Pairing fails at step 3!"_s);
    QCOMPARE(f.service.requests().size(), 1);
}

void TestFeedbackForm::success_data()
{
    QTest::addColumn<bool>("requestsReply");
    QTest::addColumn<QString>("note");
    QTest::addRow("with a reply") << true << u"Thank you — we’ll write back to ana@example.org."_s;
    QTest::addRow("without a reply") << false << u"Thank you — it’s with us now."_s;
}

void TestFeedbackForm::success()
{
    QFETCH(bool, requestsReply);
    QFETCH(QString, note);
    Fixture f;
    QVERIFY(f.start());
    f.service.answer(204);
    auto form = f.openForm();
    // No event loop runs between the end of waitForSend and close.wait below, so the close timer
    // cannot fire unnoticed in between.
    QSignalSpy close(form.get(), &FeedbackFormModel::closeRequested);
    form->setKind(int(FeedbackKind::Problem));
    // The blanks around the message must be gone from the sent body, and those around the address
    // from the thank-you note.
    form->setMessage(u"  The sidebar flickers.\n"_s);
    form->setRequestsReply(requestsReply);
    // Set in both rows: when no reply is requested, the address must stay out of the body even
    // though the form was given one.
    form->setReplyEmail(u" ana@example.org "_s);
    form->send();
    QVERIFY(waitForSend(f.model.get()));

    QCOMPARE(form->phase(), FeedbackPhase::Sent);
    QCOMPARE(form->statusNote(), note);
    QCOMPARE(form->statusSymbol(), u"checkmark.circle.fill"_s);
    QVERIFY(!form->statusIsWarning());
    QCOMPARE(form->sendTitle(), u"Sent"_s);
    QVERIFY(!form->canSend());
    QVERIFY(f.model->draft().isEmpty());
    const QJsonObject body = f.service.requests().first().json();
    QCOMPARE(body.value("kind"_L1).toString(), u"problem"_s);
    QCOMPARE(body.value("message"_L1).toString(), u"The sidebar flickers."_s);
    QCOMPARE(body.contains("replyEmail"_L1), requestsReply);

    // The window closes a moment later; the next opening shows the empty draft.
    QVERIFY(close.wait(2000));
    form->disappear();
    auto next = f.openForm();
    QVERIFY(next->draft().isEmpty());
    QCOMPARE(next->phase(), FeedbackPhase::Writing);
}

void TestFeedbackForm::closeDuringSent()
{
    Fixture f;
    QVERIFY(f.start());
    f.service.answer(204);
    auto form = f.openForm();
    QSignalSpy close(form.get(), &FeedbackFormModel::closeRequested);
    form->setMessage(u"Thanks for the app."_s);
    form->send();
    QVERIFY(waitForSend(f.model.get()));
    QCOMPARE(form->phase(), FeedbackPhase::Sent);
    // The form object stays alive after this, so a close timer still running would be seen by the
    // spy.
    form->disappear(); // closed by hand within the delay

    // A second form started now asks to close after the same delay; by then the first would have.
    auto sentinel = f.openForm();
    sentinel->setMessage(u"x"_s);
    QSignalSpy sentinelClose(sentinel.get(), &FeedbackFormModel::closeRequested);
    f.service.answer(204);
    sentinel->send();
    QVERIFY(sentinelClose.wait(2000));
    QCOMPARE(close.size(), 0);
    sentinel->disappear();
    QVERIFY(f.openForm()->draft().isEmpty());
}

void TestFeedbackForm::blankMessageOnClose()
{
    Fixture f;
    QVERIFY(f.start());
    auto form = f.openForm();
    form->setKind(int(FeedbackKind::Problem));
    // With only blanks as the message, closing the form must leave an empty draft, although the
    // kind, the reply wish and an address were filled in.
    form->setMessage(u" \n\t "_s);
    form->setRequestsReply(true);
    form->setReplyEmail(u"ana@example.org"_s);
    QCOMPARE(f.model->draft().replyEmail, u"ana@example.org"_s); // copied at once
    form->disappear();
    QVERIFY(f.model->draft().isEmpty());
    QVERIFY(f.openForm()->draft().isEmpty());
}

void TestFeedbackForm::draftKeptBetweenOpenings()
{
    Fixture f;
    QVERIFY(f.start());
    FeedbackDraft typed;
    {
        auto form = f.openForm();
        form->setKind(int(FeedbackKind::Problem));
        form->setMessage(u"The card reader is not found."_s);
        form->setRequestsReply(true);
        form->setReplyEmail(u"ana@"_s);
        // Copied while the form exists, to compare after it is destroyed. The unfinished address
        // is part of it and must come back as typed.
        typed = form->draft();
    } // the window goes: its form is destroyed without an explicit disappear
    auto again = f.openForm();
    QCOMPARE(again->draft(), typed);
    QCOMPARE(again->phase(), FeedbackPhase::Writing);
    // The prompt follows the kind: this is the one for a problem, and notes() sees another with
    // the kind left untouched.
    QCOMPARE(again->messagePrompt(), u"What were you doing, and what happened instead?"_s);
}

void TestFeedbackForm::closedMidSend()
{
    Fixture f;
    QVERIFY(f.start());
    f.service.answer(204);
    {
        auto form = f.openForm();
        form->setMessage(u"Sent while closing."_s);
        form->send();
        QVERIFY(f.model->isSending());
        form->disappear();
        // The model keeps the draft while the outcome is open; if the service refused, the text
        // would otherwise be lost. The send belongs to the model and goes on without the form.
        QCOMPARE(f.model->draft().message, u"Sent while closing."_s);
    } // the form is gone before the answer
    QVERIFY(waitForSend(f.model.get()));
    QCOMPARE(f.service.requests().size(), 1);
    QCOMPARE(f.service.requests().first().json().value("message"_L1).toString(), u"Sent while closing."_s);
    // The service took it: the kept draft is empty, so it cannot be sent a second time.
    QVERIFY(f.model->draft().isEmpty());
    auto again = f.openForm();
    QVERIFY(!again->canSend());
}

void TestFeedbackForm::reopenedMidSend()
{
    Fixture f;
    QVERIFY(f.start());
    f.service.answer(403);
    auto first = f.openForm();
    first->setMessage(u"Reopened."_s);
    first->send();
    first->disappear();
    first.reset();
    auto second = f.openForm();
    // The new form learns of the running send from the shared model; it has sent nothing itself.
    QCOMPARE(second->phase(), FeedbackPhase::Sending);
    QVERIFY(!second->canSend());
    second->send(); // nothing: one send at a time
    QVERIFY(waitForSend(f.model.get()));
    QCOMPARE(second->phase(), FeedbackPhase::Failed);
    QCOMPARE(second->failure(), std::optional(FeedbackFailure::Unverified));
    QCOMPARE(second->draft().message, u"Reopened."_s);
    QCOMPARE(f.service.requests().size(), 1);
}

void TestFeedbackForm::editsWhileSending()
{
    Fixture f;
    QVERIFY(f.start());
    f.service.answer(500, "<html></html>", "text/html");
    auto form = f.openForm();
    form->setMessage(u"First words."_s);
    form->send();
    // Unlike after a failure, an edit during a send does not bring back Writing. The model's draft
    // takes the new words, while the request keeps those present when send() was called.
    form->setMessage(u"Second words."_s);
    QCOMPARE(form->phase(), FeedbackPhase::Sending);
    QCOMPARE(f.model->draft().message, u"Second words."_s);
    QVERIFY(waitForSend(f.model.get()));
    QCOMPARE(f.service.requests().first().json().value("message"_L1).toString(), u"First words."_s);
    QCOMPARE(form->statusNote(), feedbackFailureSentence(FeedbackFailure::Unavailable));
}

void TestFeedbackForm::notes()
{
    Fixture f;
    QVERIFY(f.start());
    auto form = f.openForm();
    QCOMPARE(form->messagePrompt(), u"What would you like vantory corvel to do?"_s);

    // Too long: the sentence shows and Send is off; one unit less and both are back.
    form->setMessage(QString(20001, u'a'));
    QCOMPARE(form->statusNote(), u"That’s longer than one message can be. Try trimming it, or send it in two parts."_s);
    QCOMPARE(form->statusSymbol(), u"exclamationmark.circle"_s);
    QVERIFY(!form->canSend());
    // 20000 letters can still go out, so the limit itself is included.
    form->setMessage(QString(20000, u'a'));
    QVERIFY(!form->hasStatusNote());
    QVERIFY(form->canSend());

    // An address is judged only once the user has left its field, and never when empty.
    form->setRequestsReply(true);
    QVERIFY(!form->showsEmailHint());
    // A wanted reply without an address turns Send off, though no hint explains it while the field
    // is empty.
    QVERIFY(!form->canSend());
    // Focus comes before the text, as when someone types: the hint has to wait until focus leaves
    // the field.
    form->setEmailFocused(true);
    form->setReplyEmail(u"ana@example"_s);
    QVERIFY(!form->showsEmailHint());
    form->setEmailFocused(false);
    QVERIFY(form->showsEmailHint());
    QCOMPARE(form->statusNote(), u"That doesn’t look like an email address yet."_s);
    // The unfinished address no longer matters once no reply is wanted, so Send is available
    // again.
    form->setRequestsReply(false);
    QVERIFY(!form->showsEmailHint());
    QVERIFY(!form->hasStatusNote());
    QVERIFY(form->canSend());
    QCOMPARE(form->replyEmail(), u"ana@example"_s); // kept while the reply is off

    // Platform words in the privacy note.
    QVERIFY(form->privacyNote().contains(u"your system’s version and this computer’s model"_s));
    QCOMPARE(form->sendTooltip(), u"Send (Ctrl+Return)"_s);
}

// The form is tested as a plain object, so no display is needed; a core application supplies the
// event loop for timers and network.
QTEST_GUILESS_MAIN(TestFeedbackForm)
#include "tst_feedbackform.moc"
