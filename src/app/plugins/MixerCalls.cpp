// Until the drummer mixer window exists there are no strips to make.
#include "app/plugins/MixerCalls.h"

void addMixerChannel(MixerWindow*, int, int, const wxArrayString&) {}

void removeMixerChannel(MixerWindow*, int) {}
