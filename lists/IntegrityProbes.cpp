#include "lists/IntegrityProbes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <memory>

namespace {

struct ProbeRun {
    CEffectList::IntegrityProbes probes;
    QPointer<QObject> receiver;  // looked at on the user-interface thread only
    std::function<void(const CEffectList::IntegrityProbes&)> finish;
};

}  // namespace

void RunIntegrityProbes(CEffectList::IntegrityProbes probes, QObject* receiver,
                        std::function<void(const CEffectList::IntegrityProbes&)> finish) {
    auto run = std::make_shared<ProbeRun>(
        ProbeRun{std::move(probes), QPointer<QObject>(receiver), std::move(finish)});
    // The application waits for its pooled threads when it ends, so the
    // answer is posted to it, never to a window that may have gone.
    QThreadPool::globalInstance()->start([run] {
        for (auto& [effect, probe] : run->probes) probe->Run();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [run] {
                    if (run->receiver) run->finish(run->probes);
                },
                Qt::QueuedConnection);
    });
}
