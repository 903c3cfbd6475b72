#pragma once

#include "SonosSpeaker.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The speakers of one group, coordinator first, as the speaker rows read them. setMembers()
// applies only the difference to the rows shown (moves, inserts, removes, and dataChanged
// with just the roles that changed), so a delegate whose slider is being dragged survives a
// refresh and an equal list emits nothing.
class MemberListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each group row of GroupListModel carries its members model.")

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The group's coordinatorID.
    Q_PROPERTY(QString groupID READ groupID NOTIFY groupIDChanged)

public:
    enum Role {
        SpeakerIDRole = Qt::UserRole,
        NameRole,
        IPRole,
        VolumeRole,
        IsMutedRole,
        IsHomeTheaterRole,
        HasBondedSubRole,
        IsCoordinatorRole, // the member whose id is the group's coordinatorID
    };
    Q_ENUM(Role)

    explicit MemberListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    const QString &groupID() const { return m_groupID; }
    QList<SonosSpeaker> members() const;
    const SonosSpeaker &speakerAt(int row) const { return m_rows.at(row).speaker; }

    // Rows are matched by speaker id.
    void setMembers(const QString &groupID, const QList<SonosSpeaker> &members);

Q_SIGNALS:
    void countChanged();
    void groupIDChanged();

private:
    struct Row {
        SonosSpeaker speaker;
        bool isCoordinator = false;
    };

    QString m_groupID;
    QList<Row> m_rows;
};
