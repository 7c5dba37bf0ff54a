/*
 * Ties an object to its container by a reference and an ID only, so index and neighbours are
 * worked out through the container at each call and never stored. The overrides of the base
 * operations call the base level first and then handle what is added here. The private fields are
 * read and written under the base's m_fields.
 */
#pragma once

#include "Base_Impl.h"

// An item of a container: ID, order, the container that holds it and its neighbours there.
class TContainerItem_Impl : public virtual POA_ContainerItem, public TBase_Impl
{
public:
    TContainerItem_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);

    Container_ptr GetContainer() override;
    void SetContainer(Container_ptr container) override;
    CORBA::Long GetID() override;
    void SetID(CORBA::Long id) override;
    CORBA::Long GetOrder() override;
    void SetOrder(CORBA::Long order) override;
    CORBA::Long GetIndex() override;
    CORBA::Boolean GetCanMoveUp() override;
    CORBA::Boolean GetCanMoveDown() override;
    ContainerItem_ptr GetPrevItem() override;
    ContainerItem_ptr GetNextItem() override;
    ContainerItem_ptr GetNearestItem() override;
    char *GetPrevItemReference() override;
    char *GetNextItemReference() override;
    char *GetNearestItemReference() override;
    ContainerItemEvents_ptr GetContainerItemEventsListener() override;
    void SetContainerItemEventsListener(ContainerItemEvents_ptr listener) override;
    CORBA::Boolean MoveUp() override;
    CORBA::Boolean MoveDown() override;
    void DoAdd() override;
    void DoDelete() override;

    CORBA::Boolean AssignFrom(Base_ptr source) override;
    void DoChange() override;
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;

    CORBA::Long id() const;
    CORBA::Long order() const;

protected:
    // The reference belongs to the caller, who must release it or hold it in a _var.
    ContainerItem_ptr self() { return POA_ContainerItem::_this(); }

private:
    ContainerItem_ptr neighbour(int step);

    Container_var m_container;
    // -1 stands for no ID: adding such an item replaces no other, and it can move neither up nor
    // down.
    CORBA::Long m_id = -1;
    CORBA::Long m_order = -1;
    ContainerItemEvents_var m_itemListener;
};
