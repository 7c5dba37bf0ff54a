#pragma once

#include "Container_Impl.h"

// The registered operators; the server takes one at a time.
class TOperators_Impl : public virtual POA_Operators, public TContainer_Impl
{
public:
    TOperators_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    ~TOperators_Impl() override;

    CORBA::Boolean SortByCallsCount() override;
    ContainerItem_ptr GetItemByLine(Line_ptr line) override;

    ContainerItem_ptr CreateItem(CORBA::Boolean nextIdAndOrder) override;
    CORBA::Boolean DeleteItem(ContainerItem_ptr item) override;
    TContainerItem_Impl *NewItem() override;

    // The operators in the order a sort left them.
    std::vector<ContainerItem_var> items() { return itemsSnapshot(); }

private:
    static constexpr unsigned ProbeTimeoutMs = 3000;
    bool isGone(ContainerItem_ptr item, QString *why);
};
