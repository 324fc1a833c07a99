/*
 * Packs what a drag carries and recognises it again at the drop. Each object is stamped with a
 * token, made of a random part for the run and a serial number, which is also stored as its MIME
 * bytes. FromMime accepts an object only if its class, bytes and token agree. The two functions at
 * the end handle files dropped from outside instead.
 */
#include "lists/EffectDragData.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include "engine/core/Effect.h"
#include "engine/core/EffectTypes.h"

const char* const CEffectDragData::kEffectFormat = "application/x-kiv-effect";
const char* const CEffectDragData::kToolbarFormat = "application/x-kiv-toolbar-effects";

namespace {

// Drawn once per run: data that carries another run's token is not ours.
const QByteArray& ProcessToken() {
    // The static is filled on the first call and then stays the same until the program ends.
    static const QByteArray token =
        QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return token;
}

}  // namespace

CEffectDragData::CEffectDragData(std::vector<std::unique_ptr<CEffect>> copies) {
    // Null entries are dropped, so indexes count only the kept copies: from A, null, B the effect
    // B gets index 1.
    for (auto& copy : copies)
        if (copy) effects_.push_back(std::move(copy));
    // Must follow the loop, so that there is one flag for each kept copy.
    taken_->assign(effects_.size(), false);
    Stamp(kEffectFormat);
}

std::unique_ptr<CEffectDragData> CEffectDragData::ForCommand(plat::UINT command) {
    if (!IsInsertCommand(command)) return nullptr;
    // The default constructor is private, which std::make_unique could not call.
    std::unique_ptr<CEffectDragData> data(new CEffectDragData);
    data->command_ = command;
    data->Stamp(kToolbarFormat);
    return data;
}

CEffectDragData::~CEffectDragData() = default;

void CEffectDragData::Stamp(const char* format) {
    static quint64 serial = 0;
    // The serial number rises with each stamp, so two drags of the same run never share a token.
    token_ = ProcessToken() + ':' + QByteArray::number(++serial);
    setData(format, token_);
}

const CEffectDragData* CEffectDragData::FromMime(const QMimeData* mime) {
    // Gives null for a null pointer as well as for an object of another class.
    auto* data = qobject_cast<const CEffectDragData*>(mime);
    if (!data) return nullptr;
    // Command 0 marks a drag of effects; ForCommand refuses 0, so the two kinds cannot be
    // confused.
    const char* format = data->command_ != 0 ? kToolbarFormat : kEffectFormat;
    if (data->data(format) != data->token_ || !data->token_.startsWith(ProcessToken()))
        return nullptr;
    if (data->command_ != 0 && !IsInsertCommand(data->command_)) return nullptr;
    return data;
}

bool CEffectDragData::IsInsertCommand(plat::UINT command) {
    switch (command) {
        case 32882:  // wave file
        case 32883:  // MIDI sequence
        case 32884:  // CD track
        case 32885:  // MIDI command
        case 32886:  // MCI command
        case 32993:  // MIDI Show Control
        case 32900:  // autofollow
        case 32901:  // wait
        case 32902:  // fade
        case 32903:  // stop
        case 32904:  // restart
        case 32941:  // memo
        case 32943:  // trigger
            return true;
        default:
            return command >= 33005 && command <= 33052;  // plug-in effect types
    }
}

// Const because receivers hold a const object; the flags lie behind a shared pointer and can still
// change. An index past the end is ignored.
void CEffectDragData::MarkTaken(size_t index) const {
    if (index < taken_->size()) (*taken_)[index] = true;
}

std::vector<const CEffect*> CEffectDragData::GetEffects() const {
    std::vector<const CEffect*> out;
    out.reserve(effects_.size());
    for (const auto& e : effects_) out.push_back(e.get());
    return out;
}

// The effect type a dropped file becomes, EFFECT_NONE for files that are skipped.
int TypeOfDroppedFile(const QString& path) {
    // Takes the part after the last dot in lower case, so "Take.1.WAV" counts as wav.
    QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("wav")) return EFFECT_WAVE;
    if (ext == QLatin1String("mid")) return EFFECT_MIDI_SEQUENCE;
    return EFFECT_NONE;
}

std::vector<QString> DroppedFiles(const QMimeData* data) {
    std::vector<QString> files;
    if (!data || !data->hasUrls()) return files;
    // URLs that are not local files are left out, so the result can be shorter than the drop.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile());
    return files;
}
