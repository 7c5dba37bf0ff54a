/*
 * Holds the one shared service table, empty until parts register.
 */
#include "CallCentreServices.h"

TCallCentreServices &CallCentreServices()
{
    static TCallCentreServices services;
    return services;
}
