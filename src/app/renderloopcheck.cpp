#include "app/renderloopcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace startup {

namespace {

// Variables with which a user chooses the render loop, the graphics stack or Qt's check.
constexpr const char *kUserChoices[] = {
    RenderLoopCheck::kVariable, "QT_XCB_NO_THREADED_OPENGL", "QSG_RENDER_LOOP", "QSG_RHI_BACKEND",
    "QT_QUICK_BACKEND",         "QT_XCB_GL_INTEGRATION",
};

// An identity is a few short lines; anything bigger is not a file this class wrote.
constexpr qint64 kMaxFileSize = 4096;

QByteArray readRemembered(const QString &path)
{
    QFile file(path);
    if (file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    return file.read(kMaxFileSize);
}

} // namespace

RenderLoopCheck::RenderLoopCheck(QString file)
    : m_file(std::move(file))
{
    m_enabled = std::none_of(std::begin(kUserChoices), std::end(kUserChoices),
                             [](const char *name) { return qEnvironmentVariableIsSet(name); });
    if (!m_enabled)
        return;
    m_remembered = readRemembered(m_file);
    if (m_remembered.isEmpty())
        return;
    qputenv(kVariable, "1");
    m_skipping = true;
}

void RenderLoopCheck::confirm(const QByteArray &driverIdentity)
{
    m_identity = driverIdentity;
    if (m_skipping && (driverIdentity.isEmpty() || driverIdentity != m_remembered)) {
        qunsetenv(kVariable);
        m_skipping = false;
    }
}

void RenderLoopCheck::settle(bool threadedDrawingAllowed)
{
    if (!m_enabled || m_settled)
        return;
    m_settled = true;
    if (m_skipping) {
        qunsetenv(kVariable);
        return;
    }
    // Nothing is known of a driver without an identity.
    if (m_identity.isEmpty())
        return;
    if (!threadedDrawingAllowed) {
        if (!m_remembered.isEmpty())
            QFile::remove(m_file);
        return;
    }
    if (m_identity.size() > kMaxFileSize || m_identity == m_remembered)
        return;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile out(m_file);
    if (out.open(QIODevice::WriteOnly) && out.write(m_identity) == m_identity.size())
        out.commit();
}

QString RenderLoopCheck::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/vantory-corvel/render-loop");
}

} // namespace startup
