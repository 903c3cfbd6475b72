// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMetaMethod>
#include <QVariantMap>

#include <unistd.h>

#include <utility>

namespace {

// Makes one process per session bus the first and lets later ones reach it. claim() exports an
// ApplicationInterface object and then asks for the bus name, which settles the role. A later
// start calls activateFirst(), which arrives in the first process as Activate and goes on to
// requestActivation(). That emits the signal, or sets the pending flag for takePendingActivation()
// while nobody is connected yet.
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
// The longest a later start stands still for an answer before activateFirst() gives up.
constexpr int activationTimeoutMs = 5000;

// org.freedesktop.Application on our object: Activate and Open open the panel; there are no
// actions. Only a caller of this user is heard (the session bus is the user's, but a bus can
// be shared on purpose).
class ApplicationInterface : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationInterface(SingleInstance *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData);
        if (fromThisUser()) m_owner->requestActivation();
    }
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        Q_UNUSED(uris);
        // A direct call within the same D-Bus call, so the sender that fromThisUser() checks is
        // still the caller of Open.
        Activate(platformData);
    }
    void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData)
    {
        Q_UNUSED(name);
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
    }

private:
    bool fromThisUser() const
    {
        // The bus itself is asked for the sender's user id, so the caller cannot claim another. If
        // the bus gives no answer, the request is dropped.
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        return uid.isValid() && uid.value() == ::getuid();
    }

    SingleInstance *m_owner;
};

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return m_role = Role::alone;
    // The object first, so the name is never owned without an answer behind it.
    auto *adaptor = new ApplicationInterface(this);
    // Fails when the path is already taken on this connection, which is why a second claim() in
    // one process would end as alone.
    if (!bus.registerObject(objectPath, applicationInterface, adaptor, QDBusConnection::ExportAllSlots)) {
        delete adaptor;
        return m_role = Role::alone;
    }
    // Without queueing, a start that loses does not inherit the name later, when the first one
    // quits.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return m_role = Role::first;
    bus.unregisterObject(objectPath);
    delete adaptor;
    // Not getting the name has two meanings: another process owns it, or the registration itself
    // failed. Only the first leaves somebody to activate.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(serviceName);
    return m_role = owned.isValid() && owned.value() ? Role::second : Role::alone;
}

bool SingleInstance::activateFirst()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface, QStringLiteral("Activate"));
    call << QVariantMap();
    // Blocks without running the event loop. An error or a timeout comes back as an error message,
    // hence the check of the type.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, activationTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool SingleInstance::takePendingActivation()
{
    // Connect to activationRequested() before reading this, so that no request falls between the
    // two. Several early requests come as one.
    return std::exchange(m_pending, false);
}

void SingleInstance::requestActivation()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::activationRequested)))
        Q_EMIT activationRequested();
    else
        m_pending = true;
}

#include "SingleInstance.moc"
