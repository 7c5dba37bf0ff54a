/*
 * Keeps the section definitions by id in one program-wide registry, and apart from it a
 * back-and-forward list of the sections shown. The history holds bare ids and does not consult the
 * registry, so an id stays listed after its section is unregistered.
 */
#include "SectionRegistry.h"

void TSectionRegistry::Register(TSectionDef def)
{
    const TSectionId id = def.Id;
    m_sections[id] = std::move(def);
}

void TSectionRegistry::Unregister(TSectionId id)
{
    m_sections.erase(id);
}

const TSectionDef *TSectionRegistry::Find(TSectionId id) const
{
    const auto it = m_sections.find(id);
    return it == m_sections.end() ? nullptr : &it->second;
}

QList<TSectionId> TSectionRegistry::Ids() const
{
    QList<TSectionId> ids;
    for (const auto &[id, def] : m_sections)
        ids << id;
    return ids;
}

TSectionRegistry &Sections()
{
    static TSectionRegistry registry;
    return registry;
}

void TNavigationHistory::Push(TSectionId id)
{
    if (Replaying)
        return;
    if (m_list.isEmpty()) {
        m_list << id;
        m_index = 0;
        return;
    }
    if (m_list.at(m_index) == id)
        return;
    // With 4, 1, 2 listed and 4 shown, pushing 9 gives 4, 9, 1, 2 and index 1; Forward then leads
    // to 1.
    m_list.insert(++m_index, id);
}

TSectionId TNavigationHistory::Back()
{
    if (m_index <= 0)
        return -1;
    return m_list.at(--m_index);
}

TSectionId TNavigationHistory::Forward()
{
    if (m_index < 0 || m_index >= m_list.size() - 1)
        return -1;
    return m_list.at(++m_index);
}

qint64 RecordIdOf(const QVariant &record)
{
    if (record.typeId() == QMetaType::QVariantMap)
        return record.toMap().value(QStringLiteral("id")).toLongLong();
    return record.isNull() ? 0 : record.toLongLong();
}
