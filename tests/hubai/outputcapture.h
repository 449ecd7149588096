#pragma once

// Everything Qt prints while it lives, for the canaries that check a key or a request text never
// reaches the log.

#include <QString>
#include <QtGlobal>

class OutputCapture
{
public:
    OutputCapture()
    {
        s_text.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            s_text += message + u'\n';
        });
    }
    ~OutputCapture() { qInstallMessageHandler(m_previous); }
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;
    static QString text() { return s_text; }

private:
    static inline QString s_text;
    QtMessageHandler m_previous = nullptr;
};
