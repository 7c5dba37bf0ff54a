#pragma once

// Skeletons of the listener interfaces that the client programs implement. The generated
// POA classes give everything but `This`: the listener's own reference, handed to the server
// operation that installs it (SetBaseEventsListener, SetContainerEventsListener,
// SetLineEventsListener).

#include "CallCenter.h"

template <class Skeleton, class Interface> class TListenerSkeleton : public Skeleton
{
public:
    // Activates the servant in the root POA first when it is not active yet.
    typename Interface::_var_type This() { return Skeleton::_this(); }
};

using TBaseEvents_serv = TListenerSkeleton<POA_BaseEvents, BaseEvents>;
using TContainerEvents_serv = TListenerSkeleton<POA_ContainerEvents, ContainerEvents>;
using TLineEvents_serv = TListenerSkeleton<POA_LineEvents, LineEvents>;
