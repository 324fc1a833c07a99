/*
 * Keeps the current desktop in one variable for the whole process and stores every value other
 * than DESKTOP_PLAY as DESKTOP_EDIT.
 */
#include "lists/Desktop.h"

namespace {
int g_nDesktop = DESKTOP_EDIT;
}  // namespace

int GetCurrentDesktop() {
    return g_nDesktop;
}

void SetCurrentDesktop(int desktop) {
    g_nDesktop = desktop == DESKTOP_PLAY ? DESKTOP_PLAY : DESKTOP_EDIT;
}
