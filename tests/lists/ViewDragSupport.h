#pragma once
// Pieces the list view tests share: one drag-and-drop sent through a list's
// viewport as Qt delivers it, and an effect with every kept field set.
// User-interface thread only.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "engine/core/Effect.h"

namespace kivtest {

// What the widget made of each event of the drag.
struct DropOutcome {
    bool enterAccepted = false;
    bool moveAccepted = false;
    Qt::DropAction moveAction = Qt::IgnoreAction;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// Enters, moves and drops `data` at `at`, offering `actions`.
inline DropOutcome SendDrop(QWidget* widget, QPoint at, const QMimeData* data,
                            Qt::DropActions actions, Qt::KeyboardModifiers modifiers = {}) {
    DropOutcome outcome;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &enter);
    outcome.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &move);
    outcome.moveAccepted = move.isAccepted();
    outcome.moveAction = move.dropAction();
    QDropEvent drop(at, actions, data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &drop);
    outcome.dropAccepted = drop.isAccepted();
    outcome.dropAction = drop.dropAction();
    return outcome;
}

// Sets the fields an effect's record keeps beside its type, description
// and cue number, each to a value unlike its default.
inline void FillEveryField(CEffect* effect) {
    effect->m_strFilePath = "/sounds/thunder.wav";
    effect->m_strNotes = "cue on the flash";
    effect->m_strAct = "II";
    effect->m_strScene = "3";
    effect->m_strPage = "47";
    effect->m_bTimeCode = 1;
    effect->m_nStampHours = 1;
    effect->m_nStampMinutes = 2;
    effect->m_nStampSeconds = 3;
    effect->m_nStampFrames = 4;
    effect->m_bCustomDescription = 1;
    effect->m_nReserved = 7;
    effect->SetGroupVolume(2, 8100, 7300);
}

}  // namespace kivtest
