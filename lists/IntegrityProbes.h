#pragma once
// The show integrity check a list's view runs when it opens, with the files
// read on a pooled thread: a show of thousands of wave cues opens without
// waiting for a look at each file, and the marks and the notice follow.
#include <QObject>
#include <functional>

#include "engine/core/EffectList.h"

// Runs `probes` (made by CEffectList::MakeIntegrityProbes) on a pooled thread,
// then `finish` with them on the user-interface thread, unless `receiver` has
// gone by then. Called on the user-interface thread.
void RunIntegrityProbes(CEffectList::IntegrityProbes probes, QObject* receiver,
                        std::function<void(const CEffectList::IntegrityProbes&)> finish);
