/*
 * Holds one global services pointer, null at first and not owned here.
 */
#include "lists/ProgramServices.h"

namespace {
CProgramServices* g_services = nullptr;
}  // namespace

CProgramServices* GetProgramServices() {
    return g_services;
}

void SetProgramServices(CProgramServices* services) {
    g_services = services;
}
