// The headers nearly every library source includes, compiled once per build (see
// CorvelBuild.cmake). Only headers from outside the project belong here: a change to a
// project header must never rebuild everything. Each group is guarded, so that a source whose
// flags cannot use the precompiled form still compiles with what its own target provides.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#if __has_include(<QtCore/QObject>)
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#endif

#if __has_include(<QtNetwork/QNetworkReply>)
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#endif

#if __has_include(<QtQml/qqmlprivate.h>)
#include <QtQml/qqmlengine.h>
#include <QtQml/qqmlprivate.h>
#include <QtQml/qqmlregistration.h>
#endif

#if __has_include(<QCoroTask>)
#include <QCoroSignal>
#include <QCoroTask>
#endif
#if __has_include(<QCoroNetworkReply>) && __has_include(<QNetworkReply>)
#include <QCoroNetworkReply>
#endif
