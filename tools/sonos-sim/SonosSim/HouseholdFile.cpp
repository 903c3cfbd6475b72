// SPDX-License-Identifier: GPL-3.0-or-later
#include "HouseholdFile.h"

#include "Household.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace SonosSim {
namespace HouseholdFile {

namespace {

// Typed reading of one JSON object that remembers the first problem and rejects unknown
// keys, so that a misspelt field is an error rather than silently ignored.
class Reader {
public:
    // The error string is shared, not owned, and must outlive the reader. Unknown keys are
    // reported here, ahead of any type error in the same object.
    Reader(const QJsonObject &object, QString context, std::initializer_list<const char *> known, QString *error)
        : m_object(object)
        , m_context(std::move(context))
        , m_error(error)
    {
        QSet<QString> keys;
        for (const char *k : known)
            keys.insert(QString::fromLatin1(k));
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!keys.contains(it.key())) fail(QStringLiteral("Unknown key \"%1\" in %2.").arg(it.key(), m_context));
        }
    }

    // Looks at the shared string, so it also turns false for an error met by another reader with
    // the same pointer.
    bool ok() const { return m_error->isEmpty(); }
    bool has(const char *key) const { return m_object.contains(QLatin1String(key)); }

    // An absent or null field gives the fallback without an error. A wrong type records an error
    // and gives an empty string, so the caller can read on and check ok() later.
    QString string(const char *key, const QString &fallback = {})
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return fallback;
        if (!v.isString()) fail(QStringLiteral("\"%1\" in %2 must be a string.").arg(QLatin1String(key), m_context));
        return v.toString();
    }
    bool boolean(const char *key, bool fallback = false)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return fallback;
        if (!v.isBool()) fail(QStringLiteral("\"%1\" in %2 must be true or false.").arg(QLatin1String(key), m_context));
        return v.toBool();
    }
    int integer(const char *key, int fallback = 0)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) return fallback;
        const double d = v.toDouble();
        // The cast to int and back finds fractions: 2.5 becomes 2 and differs. A string reads as 0
        // and would pass that comparison, hence the type test.
        if (!v.isDouble() || d != static_cast<double>(static_cast<int>(d)))
            fail(QStringLiteral("\"%1\" in %2 must be a whole number.").arg(QLatin1String(key), m_context));
        return static_cast<int>(d);
    }
    QJsonArray array(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isArray())
            fail(QStringLiteral("\"%1\" in %2 must be an array.").arg(QLatin1String(key), m_context));
        return v.toArray();
    }
    // As in array(), absent, null and wrongly typed fields all give an empty result, so loops over
    // it do nothing; only the wrong type records an error.
    QJsonObject object(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isObject())
            fail(QStringLiteral("\"%1\" in %2 must be an object.").arg(QLatin1String(key), m_context));
        return v.toObject();
    }
    void fail(const QString &message)
    {
        // The first message wins, so the order of the checks decides which problem the user sees.
        if (m_error->isEmpty()) *m_error = message;
    }

private:
    QJsonObject m_object;
    QString m_context;
    QString *m_error;
};

bool isStreamURI(const QString &uri)
{
    for (const char16_t *scheme : { u"x-rincon-mp3radio:", u"x-sonosapi-stream:", u"x-sonosapi-radio:",
             u"x-sonosapi-hls:", u"hls-radio:", u"aac:" }) {
        if (uri.startsWith(QStringView(scheme))) return true;
    }
    return false;
}

// Only loopback literals: a household file must never make a client talk to another host.
bool isLoopbackLiteral(const QString &ip)
{
    const QStringList parts = ip.split(u'.');
    if (parts.size() != 4) return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || n < 0 || n > 255 || !p.front().isDigit()) return false;
    }
    return parts.first() == u"127";
}

// The stream flag changes just the default duration. The track is returned even after an error, so
// callers must check the error before using it.
Track readTrack(const QJsonObject &o, const QString &context, bool stream, QString *error)
{
    Reader r(o, context,
        { "trackURI", "uri", "title", "artist", "album", "streamContent", "duration", "metadata", "isTVInput" }, error);
    Track t;
    // Where both keys are given, "trackURI" wins over "uri".
    t.uri = r.string("trackURI", r.string("uri"));
    t.title = r.string("title");
    t.artist = r.string("artist");
    t.album = r.string("album");
    t.streamContent = r.string("streamContent");
    t.duration = r.string("duration", stream ? QStringLiteral("0:00:00") : QStringLiteral("0:03:30"));
    if (r.has("metadata")) t.metadata = r.string("metadata");
    // Read for its type check alone; readGroup() takes the value from the raw object.
    r.boolean("isTVInput");
    return t;
}

// Serves members and satellites alike. The error pointer must be the one r was made with, so that
// r.ok() also covers the fault readers made here.
bool readMisbehaviour(Reader &r, Speaker &s, const QString &context, QString *error)
{
    s.latency = std::chrono::milliseconds(r.integer("latencyMs"));
    const QJsonObject perAction = r.object("actionLatencyMs");
    for (auto it = perAction.begin(); it != perAction.end(); ++it) {
        if (!it->isDouble()) {
            r.fail(QStringLiteral("\"actionLatencyMs\" in %1 must map actions to numbers.").arg(context));
            return false;
        }
        s.actionLatency.insert(it.key(), std::chrono::milliseconds(it->toInt()));
    }
    const QJsonArray faults = r.array("faults");
    for (const QJsonValue &v : faults) {
        const QString faultContext = QStringLiteral("a fault of %1").arg(context);
        Reader f(v.toObject(), faultContext, { "action", "kind", "code", "status", "body", "times", "count" }, error);
        // The reader was built from an empty object in this case. Failing before "kind" is looked
        // at makes this message the one that is kept.
        if (!v.isObject()) f.fail(QStringLiteral("Every fault of %1 must be an object.").arg(context));
        const QString kindName = f.string("kind");
        const auto kind = faultKindFromName(kindName);
        if (!kind) f.fail(QStringLiteral("Unknown fault kind \"%1\" in %2.").arg(kindName, faultContext));
        Fault fault;
        fault.kind = kind.value_or(FaultKind::none);
        fault.upnpErrorCode = f.integer("code", 501);
        fault.httpStatus = f.integer("status", 500);
        fault.body = f.string("body").toUtf8();
        fault.times = f.integer("times", -1);
        fault.count = f.integer("count", 0);
        const QString action = f.string("action");
        // A fault that names no action goes into the speaker's single general slot, where the last
        // such entry wins; others are stored under their action.
        if (action.isEmpty())
            s.fault = fault;
        else
            s.actionFaults.insert(action, fault);
    }
    s.answersSsdp = r.boolean("answersSsdp", true);
    return r.ok();
}

Speaker readDevice(Reader &r, const QString &context)
{
    Speaker s;
    s.id = r.string("id");
    s.name = r.string("name");
    s.ip = r.string("ip");
    if (s.id.isEmpty() || s.ip.isEmpty())
        r.fail(QStringLiteral("%1 needs \"id\" and \"ip\".").arg(context));
    else if (!isLoopbackLiteral(s.ip))
        r.fail(QStringLiteral("The address \"%1\" of %2 is not a 127.x.y.z literal.").arg(s.ip, context));
    s.volume = r.integer("volume", 20);
    s.muted = r.boolean("isMuted");
    s.invisible = r.boolean("invisible");
    s.channelMap = r.string("channelMap");
    // Must come after the channel map: a device with one counts as a soundbar unless the file says
    // otherwise.
    s.soundbar = r.boolean("soundbar", !s.channelMap.isEmpty());
    s.nightMode = r.integer("nightMode");
    s.dialogLevel = r.integer("dialogLevel");
    s.modelName = r.string("modelName", s.modelName);
    s.modelNumber = r.string("modelNumber", s.modelNumber);
    return s;
}

// A satellite held back, with the id of its main speaker, until load() has added the groups.
struct Satellite {
    QString mainID;
    Speaker speaker;
    QString channel;
};

// Adds the group to the household only if nothing failed. Satellites may already have been
// appended by then, but load() clears the household after a failure.
bool readGroup(Household &household, const QJsonObject &o, int index, QList<Satellite> *satellites, QString *error)
{
    const QString context = QStringLiteral("group %1").arg(index + 1);
    Reader r(o, context,
        { "coordinatorID", "members", "transportState", "nowPlaying", "homeTheaterAudio", "queue", "queueIndex",
            "avTransportURI" },
        error);
    const QJsonArray memberArray = r.array("members");
    if (memberArray.isEmpty()) r.fail(QStringLiteral("%1 has no members.").arg(context));
    QList<Speaker> members;
    for (int i = 0; i < memberArray.size() && r.ok(); ++i) {
        const QString memberContext = QStringLiteral("member %1 of %2").arg(i + 1).arg(context);
        Reader m(memberArray[i].toObject(), memberContext,
            { "id", "name", "ip", "volume", "isMuted", "invisible", "channelMap", "soundbar", "nightMode",
                "dialogLevel", "modelName", "modelNumber", "latencyMs", "actionLatencyMs", "faults", "answersSsdp",
                "isHomeTheater", "hasBondedSub", "satellites" },
            error);
        Speaker s = readDevice(m, memberContext);
        readMisbehaviour(m, s, memberContext, error);
        const bool homeTheater = m.boolean("isHomeTheater");
        const bool bondedSub = m.boolean("hasBondedSub");
        const QJsonArray sats = m.array("satellites");
        for (int k = 0; k < sats.size(); ++k) {
            const QString satContext = QStringLiteral("satellite %1 of %2").arg(k + 1).arg(memberContext);
            Reader sr(sats[k].toObject(), satContext,
                { "id", "name", "ip", "volume", "isMuted", "channel", "channelMap", "modelName", "modelNumber",
                    "latencyMs", "actionLatencyMs", "faults", "answersSsdp" },
                error);
            Speaker sat = readDevice(sr, satContext);
            // A satellite without a name key takes the main speaker's name; one with an empty name
            // keeps it.
            if (!sr.has("name")) sat.name = s.name;
            readMisbehaviour(sr, sat, satContext, error);
            satellites->append({ s.id, sat, sr.string("channel", QStringLiteral("SW")) });
        }
        // The client's own form carries only the two flags; give them a channel map to match.
        if (s.channelMap.isEmpty() && sats.isEmpty()) {
            // For id A, a bonded sub gives "A:LF,RF;A-SUB:SW". It is tested first, so with both
            // flags set the rear channels LR and RR are left out.
            if (bondedSub)
                s.channelMap = QStringLiteral("%1:LF,RF;%1-SUB:SW").arg(s.id);
            else if (homeTheater)
                s.channelMap = QStringLiteral("%1:LF,RF;%1-LR:LR;%1-RR:RR").arg(s.id);
        }
        if (homeTheater || bondedSub || !sats.isEmpty()) s.soundbar = true;
        members.append(s);
    }
    // Needed before members.first() below: an empty member list has recorded an error, so past
    // this point there is at least one member.
    if (!r.ok()) return false;

    const QString coordinatorID = r.string("coordinatorID", members.first().id);
    auto coordinator
        = std::find_if(members.begin(), members.end(), [&](const Speaker &s) { return s.id == coordinatorID; });
    if (coordinator == members.end()) {
        r.fail(QStringLiteral("The coordinator \"%1\" of %2 is not one of its members.").arg(coordinatorID, context));
        return false;
    }
    // Refers into members, so the playback state set below travels with the list that addGroup()
    // receives. The list must not grow or shrink from here on.
    Speaker &c = *coordinator;
    c.transportState = r.string("transportState", QStringLiteral("STOPPED"));
    const QJsonObject now = r.object("nowPlaying");
    // Read from the raw object because readTrack() needs to know whether this is a stream before
    // it picks the default duration.
    const QString trackURI = now.value(QLatin1String("trackURI")).toString();
    const bool tv = now.value(QLatin1String("isTVInput")).toBool() || trackURI.contains(u"x-sonos-htastream:");
    const bool stream = isStreamURI(trackURI);
    const Track nowTrack = readTrack(now, QStringLiteral("\"nowPlaying\" of %1").arg(context), stream, error);
    const QJsonArray queue = r.array("queue");
    for (int i = 0; i < queue.size(); ++i)
        c.queue.append(readTrack(
            queue[i].toObject(), QStringLiteral("queue entry %1 of %2").arg(i + 1).arg(context), false, error));
    c.queueIndex = r.integer("queueIndex");
    // TV sound and streams go into c.stream and supply the transport URI; other content plays from
    // the queue. A TV input without a URI gets one from the coordinator's id,
    // "x-sonos-htastream:A:spdif" for id A.
    if (tv) {
        c.stream = nowTrack;
        if (c.stream.uri.isEmpty()) c.stream.uri = QStringLiteral("x-sonos-htastream:%1:spdif").arg(c.id);
        c.avTransportURI = c.stream.uri;
        c.soundbar = true;
    } else if (stream) {
        c.stream = nowTrack;
        c.avTransportURI = trackURI;
    } else {
        c.avTransportURI = QStringLiteral("x-rincon-queue:%1#0").arg(c.id);
        // Without a queue, a track in "nowPlaying" becomes a queue of one. With a queue,
        // "nowPlaying" is checked but not used.
        if (c.queue.isEmpty() && (!nowTrack.uri.isEmpty() || !nowTrack.title.isEmpty())) c.queue.append(nowTrack);
    }
    c.avTransportURI = r.string("avTransportURI", c.avTransportURI);
    const QJsonObject ht = r.object("homeTheaterAudio");
    if (!ht.isEmpty()) {
        Reader h(ht, QStringLiteral("\"homeTheaterAudio\" of %1").arg(context), { "nightSound", "speechEnhancement" },
            error);
        // Replaces what the member's own "nightMode" and "dialogLevel" gave; a flag left out sets
        // 0.
        c.nightMode = h.boolean("nightSound") ? 1 : 0;
        c.dialogLevel = h.boolean("speechEnhancement") ? 1 : 0;
        c.soundbar = true;
    }
    // Catches errors from the tracks and audio settings before the household is changed.
    if (!r.ok()) return false;
    household.addGroup(members, coordinatorID);
    return true;
}

} // namespace

// The old contents are cleared even if the JSON turns out unreadable. errorOut may be null and is
// written only on failure, so on success it keeps its old text.
bool load(Household &household, const QByteArray &json, QString *errorOut)
{
    QString error;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("Household file is not JSON: %1 (at offset %2).")
                    .arg(parseError.errorString())
                    .arg(parseError.offset);
    } else if (!doc.isArray() && !doc.isObject()) {
        error = QStringLiteral("Household file must hold an object or an array of groups.");
    }
    // A bare array is taken as the value of "groups", so both top-level forms go through the same
    // code.
    QJsonObject top = doc.isArray() ? QJsonObject { { QStringLiteral("groups"), doc.array() } } : doc.object();
    household.clear();
    if (error.isEmpty()) {
        Reader r(
            top, QStringLiteral("the household"), { "householdID", "topologyForm", "port", "ssdp", "groups" }, &error);
        household.setHouseholdID(r.string("householdID", household.householdID()));
        const QString form = r.string("topologyForm", QStringLiteral("wrapped"));
        if (form != u"wrapped" && form != u"bare")
            r.fail(QStringLiteral("\"topologyForm\" must be \"wrapped\" or \"bare\", not \"%1\".").arg(form));
        household.setTopologyForm(form == u"bare" ? TopologyForm::bare : TopologyForm::wrapped);
        const int port = r.integer("port", 1400);
        if (port <= 0 || port > 65535) r.fail(QStringLiteral("\"port\" must be between 1 and 65535."));
        // Runs for a port out of range too; the recorded error leads to the clear() at the end.
        household.setPort(static_cast<quint16>(port));
        const QJsonObject ssdp = r.object("ssdp");
        Reader s(ssdp, QStringLiteral("\"ssdp\""), { "silent", "delayMs" }, &error);
        household.setSsdpSilent(s.boolean("silent"));
        household.setSsdpDelay(std::chrono::milliseconds(s.integer("delayMs")));
        const QJsonArray groups = r.array("groups");
        QList<Satellite> satellites;
        for (int i = 0; i < groups.size() && error.isEmpty(); ++i) {
            if (!groups[i].isObject())
                r.fail(QStringLiteral("Every group must be an object."));
            else
                readGroup(household, groups[i].toObject(), i, &satellites, &error);
        }
        // Waits for all groups so that each satellite's main speaker has been added first.
        for (Satellite &sat : satellites)
            household.addSatellite(sat.mainID, sat.speaker, sat.channel);
    }
    if (error.isEmpty()) {
        QSet<QString> ids;
        QSet<QString> ips;
        for (const QString &id : household.speakerIDs()) {
            const Speaker *s = household.speaker(id);
            // The id is tested first, so a repeated id is reported as such and not as a repeated
            // address. The loop runs on, so the message names the last clash found.
            if (ids.contains(id))
                error = QStringLiteral("The id \"%1\" is used twice.").arg(id);
            else if (ips.contains(s->ip))
                error = QStringLiteral("The address %1 is used twice.").arg(s->ip);
            ids.insert(id);
            ips.insert(s->ip);
        }
    }
    if (!error.isEmpty()) {
        household.clear();
        if (errorOut) *errorOut = error;
        return false;
    }
    return true;
}

// The same arguments give the same object. Speaker 1 is a soundbar with a sub as satellite, and
// the sub comes on top of the count, so 10 gives 11 devices. subnet is the first three parts of
// the address; load() accepts the result only if the first is 127.
QJsonObject generate(int speakerCount, const QString &subnet)
{
    static const QStringList rooms {
        u"Kitchen"_qs,
        u"Dining Room"_qs,
        u"Office"_qs,
        u"Bedroom"_qs,
        u"Bathroom"_qs,
        u"Patio"_qs,
        u"Garage"_qs,
        u"Study"_qs,
        u"Hall"_qs,
        u"Nursery"_qs,
        u"Den"_qs,
        u"Loft"_qs,
        u"Porch"_qs,
        u"Basement"_qs,
        u"Attic"_qs,
        u"Library"_qs,
        u"Gym"_qs,
        u"Studio"_qs,
    };
    // The number becomes six hex digits in upper case: 26 gives RINCON_5CAAFD00001A01400.
    auto idOf = [](int i) -> QString {
        return QStringLiteral("RINCON_5CAAFD%1").arg(i, 6, 16, QLatin1Char('0')).toUpper() + u"01400";
    };
    // Volumes lie between 10 and 69: speaker 1 gets 17, and speaker 9 gets 13, as 63 wraps to 3.
    // Every fifth speaker is muted.
    auto member = [&](int i, const QString &name) -> QJsonObject {
        return QJsonObject {
            { QStringLiteral("id"), idOf(i) },
            { QStringLiteral("name"), name },
            { QStringLiteral("ip"), QStringLiteral("%1.%2").arg(subnet).arg(i) },
            { QStringLiteral("volume"), 10 + (i * 7) % 60 },
            { QStringLiteral("isMuted"), i % 5 == 0 },
        };
    };
    // The upper limit keeps the last part of each address within 255; the sub at count + 1 reaches
    // 251 at most.
    const int count = std::clamp(speakerCount, 1, 250);
    QJsonArray groups;

    QJsonObject tv = member(1, u"Living Room"_qs);
    tv.insert(QStringLiteral("modelName"), QStringLiteral("Sonos Arc"));
    tv.insert(QStringLiteral("modelNumber"), QStringLiteral("S19"));
    QJsonObject sub = member(count + 1, u"Living Room"_qs);
    // Without the key the sub loads as unmuted, even where count + 1 is a multiple of 5.
    sub.remove(QStringLiteral("isMuted"));
    sub.insert(QStringLiteral("modelName"), QStringLiteral("Sonos Sub"));
    sub.insert(QStringLiteral("modelNumber"), QStringLiteral("S25"));
    sub.insert(QStringLiteral("channel"), QStringLiteral("SW"));
    tv.insert(QStringLiteral("satellites"), QJsonArray { sub });
    groups.append(QJsonObject {
        { QStringLiteral("members"), QJsonArray { tv } },
        { QStringLiteral("transportState"), QStringLiteral("PLAYING") },
        { QStringLiteral("nowPlaying"), QJsonObject { { QStringLiteral("isTVInput"), true } } },
        { QStringLiteral("homeTheaterAudio"),
            QJsonObject { { QStringLiteral("nightSound"), true }, { QStringLiteral("speechEnhancement"), false } } },
    });

    static constexpr int sizes[] = { 2, 1, 3, 1 };
    // The number of the next speaker to place. With count 10 the groups are 2-3, 4, 5-7, 8 and
    // 9-10; with count 6 the third is cut to 5-6. With count 1 only the TV group remains.
    int next = 2;
    for (int g = 0; next <= count; ++g) {
        const int size = std::min(sizes[g % 4], count - next + 1);
        QJsonArray members;
        for (int k = 0; k < size; ++k, ++next) {
            // Speaker 2 is the Kitchen and speaker 19 the Studio; after that the names run out and
            // "Room 20" follows.
            const int roomIndex = next - 2;
            const QString name = roomIndex < rooms.size()
                ? rooms[roomIndex]
                : QStringLiteral("Room %1").arg(next, 2, 10, QLatin1Char('0'));
            members.append(member(next, name));
        }
        QJsonObject group { { QStringLiteral("members"), members } };
        // Four groups make one round: playing queue, paused radio, playing queue, stopped and
        // empty. The radio URI has a prefix that isStreamURI() knows, so it loads as a stream.
        switch (g % 4) {
        case 0:
        case 2: {
            QJsonArray queue;
            for (int t = 1; t <= 3; ++t) {
                queue.append(QJsonObject {
                    { QStringLiteral("trackURI"),
                        QStringLiteral("x-file-cifs://nas/Music/Album%1/Track%2.mp3").arg(g).arg(t) },
                    { QStringLiteral("title"), QStringLiteral("Track %1").arg(t) },
                    { QStringLiteral("artist"), QStringLiteral("Artist %1").arg(g + 1) },
                    { QStringLiteral("album"), QStringLiteral("Album %1").arg(g + 1) },
                });
            }
            group.insert(QStringLiteral("queue"), queue);
            group.insert(QStringLiteral("transportState"), QStringLiteral("PLAYING"));
            break;
        }
        case 1:
            group.insert(QStringLiteral("nowPlaying"),
                QJsonObject { { QStringLiteral("trackURI"),
                                  QStringLiteral("x-rincon-mp3radio://radio.example.invalid/stream%1.mp3").arg(g) },
                    { QStringLiteral("title"), QStringLiteral("Station %1").arg(g) },
                    { QStringLiteral("streamContent"), QStringLiteral("Presenter - Show %1").arg(g) } });
            group.insert(QStringLiteral("transportState"), QStringLiteral("PAUSED_PLAYBACK"));
            break;
        default:
            group.insert(QStringLiteral("transportState"), QStringLiteral("STOPPED"));
        }
        groups.append(group);
    }
    return QJsonObject {
        { QStringLiteral("householdID"), QStringLiteral("Sonos_GeneratedHousehold%1").arg(count) },
        { QStringLiteral("groups"), groups },
    };
}

} // namespace HouseholdFile
} // namespace SonosSim
