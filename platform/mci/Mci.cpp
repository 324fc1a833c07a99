/*
 * Interprets media command strings against a table of open devices. SendString enters
 * Interpreter::Run, which parses the text; Execute then finds the named device, polls it, waits
 * for its media when the verb needs that, and acts through its driver. End notices depend on
 * polling: Play stores the window to tell and starts a timer, the timer's message reaches PollAll,
 * and Poll turns the driver's report into a mode change and a posted notice. One recursive mutex
 * covers the open devices, while the device types sit in a separate table with its own lock.
 */
#include "platform/mci/Mci.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Window.h"
#include "platform/mci/MciDriver.h"

namespace plat::mci {

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The device types by lower-case name; registered from static initialisers,
// hence built on first use.
struct TypeTable {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<DeviceType>> types;
};
TypeTable& Types() {
    static TypeTable* table = new TypeTable;  // outlives every static user
    return *table;
}

constexpr UINT_PTR kPollTimer = 1;

class PollWindow : public Window {
public:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// One open device and the interpreter's view of its play. A nonzero pending means one notice is
// still owed; whatever ends the play or takes over its notice goes through EndPending, which posts
// it once.
struct OpenDevice {
    int id = 0;
    std::string name;  // lower case
    std::string type;
    std::string mediaKey;
    bool shareable = false;
    std::unique_ptr<Driver> driver;
    TimeFormat format = TimeFormat::Milliseconds;
    enum class Mode { Stopped, Playing, Paused } mode = Mode::Stopped;
    Ticks playTo = 0;  // the end of the play going on or paused
    HWND pending = 0;  // the window of the play's notice; 0 when none
};

class Interpreter {
public:
    MCIERROR Run(const std::string& command, std::string* answer, HWND notify);
    void CloseAll();
    int Count() {
        std::lock_guard guard(lock_);
        return int(devices_.size());
    }
    std::vector<std::string> Names() {
        std::lock_guard guard(lock_);
        std::vector<std::string> names;
        for (auto& d : devices_) names.push_back(d->name);
        return names;
    }
    // Holds the lock for the whole wait, so commands from other threads queue behind it.
    void WaitIdle() {
        std::lock_guard guard(lock_);
        for (auto& d : devices_) d->driver->WaitIdle();
    }
    void PollAll();
    void SetTrace(std::function<void(const std::string&, MCIERROR)> trace) {
        std::lock_guard guard(lock_);
        trace_ = std::move(trace);
    }

private:
    MCIERROR Execute(const Request& r, std::string* answer, HWND notify);
    MCIERROR Open(const Request& r, std::string* answer);
    MCIERROR Play(OpenDevice& d, const Request& r, HWND notify);
    MCIERROR Status(OpenDevice& d, const Request& r, std::string* answer);
    OpenDevice* Find(const std::string& name);
    void Close(OpenDevice& d);
    void Poll(OpenDevice& d);
    void EndPending(OpenDevice& d, WPARAM code);
    void Halt(OpenDevice& d);
    void WatchEnds();

    // Recursive because Execute calls CloseAll, which locks again while Run already holds it.
    std::recursive_mutex lock_;  // the interpreter is used on one thread; this keeps it honest
    std::vector<std::unique_ptr<OpenDevice>> devices_;
    // Counts up and is not reset by CloseAll, so the id in a notice still queued does not point at
    // a newer device.
    int nextId_ = 1;
    std::unique_ptr<PollWindow> window_;
    std::function<void(const std::string&, MCIERROR)> trace_;
};

Interpreter& TheInterpreter() {
    // Never destroyed: drivers hold devices of other statics at exit.
    static Interpreter* interpreter = new Interpreter;
    return *interpreter;
}

LRESULT PollWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kPollTimer) {
        TheInterpreter().PollAll();
        return 0;
    }
    return Window::OnMessage(msg, wParam, lParam);
}

// The device id travels in lParam, and a zero window means nobody is to be told. Posting rather
// than sending keeps the receiver's handler from running inside the interpreter's lock.
void PostNotice(HWND window, WPARAM code, int id) {
    if (window) PostMessage(window, MM_MCINOTIFY, code, LPARAM(id));
}

// The device type a file's extension implies; empty when none.
std::string TypeOfExtension(const std::string& file) {
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "a.b/song" has no extension, while
    // "a.b/song.MID" gives mid and so sequencer.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    const std::string ext = Lower(file.substr(dot + 1));
    if (ext == "wav") return "waveaudio";
    if (ext == "mid" || ext == "midi" || ext == "rmi") return "sequencer";
    return {};
}

// Whether a command needs what the media holds (its length, its contents),
// which a driver may still be reading after the open.
bool NeedsMedia(const Request& r) {
    switch (r.verb) {
        case Verb::Play:
        case Verb::Resume:
        case Verb::Seek:
            return true;
        case Verb::Status:
            // These four are answered from the interpreter's own state or from IsReady, so a
            // status query can report "not ready" instead of waiting for the media.
            return r.item != StatusItem::Mode && r.item != StatusItem::Ready &&
                   r.item != StatusItem::MediaPresent && r.item != StatusItem::TimeFormat;
        default:
            return false;
    }
}

MCIERROR Interpreter::Run(const std::string& command, std::string* answer, HWND notify) {
    std::lock_guard guard(lock_);
    if (answer) answer->clear();
    Request request;
    MCIERROR rc = ParseRequest(command, request);
    if (!rc) rc = Execute(request, answer, notify);
    if (rc && answer) answer->clear();
    // Called with the lock held, also for commands that failed to parse.
    if (trace_) trace_(command, rc);
    if (rc) log::Info("media control: \"" + command + "\": " + GetErrorString(rc));
    return rc;
}

OpenDevice* Interpreter::Find(const std::string& name) {
    const std::string key = Lower(name);
    for (auto& d : devices_)
        if (d->name == key) return d.get();
    return nullptr;
}

MCIERROR Interpreter::Execute(const Request& r, std::string* answer, HWND notify) {
    if (r.verb == Verb::Open) {
        MCIERROR rc = Open(r, answer);
        if (!rc && r.notify) PostNotice(notify, MCI_NOTIFY_SUCCESSFUL, devices_.back()->id);
        return rc;
    }
    if (r.verb == Verb::Close && Lower(r.device) == "all") {
        CloseAll();
        if (r.notify) PostNotice(notify, MCI_NOTIFY_SUCCESSFUL, 0);
        return 0;
    }
    OpenDevice* d = Find(r.device);
    if (!d) return MCIERR_INVALID_DEVICE_NAME;
    // Settles a play that has already ended before the command looks at the mode. Status then says
    // stopped, and a pause after the end does nothing, without waiting for the next timer message.
    Poll(*d);
    if (NeedsMedia(r)) {
        if (MCIERROR rc = d->driver->WaitForMedia()) return rc;
    }
    // Copied out because Close destroys the device before the notice is posted.
    const int id = d->id;
    MCIERROR rc = 0;
    switch (r.verb) {
        case Verb::Open:
            break;
        case Verb::Close:
            Close(*d);
            break;
        case Verb::Play:
            // Play posts its own notice, at the end.
            return Play(*d, r, notify);
        case Verb::Pause:
            if (d->mode == OpenDevice::Mode::Playing) {
                rc = d->driver->Pause();
                if (!rc) d->mode = OpenDevice::Mode::Paused;
            }
            break;
        case Verb::Resume:
            if (d->mode == OpenDevice::Mode::Paused) {
                rc = d->driver->Resume(d->playTo);
                if (rc) break;
                d->mode = OpenDevice::Mode::Playing;
                WatchEnds();
                // A resume that asks for a notice takes over from the play's: the old window is
                // told it was superseded and the new one waits for the end. Returning here avoids
                // the immediate success notice below. Without such a request the play's own notice
                // stays owed.
                if (r.notify && notify) {
                    EndPending(*d, MCI_NOTIFY_SUPERSEDED);
                    d->pending = notify;
                    return 0;
                }
            }
            break;
        case Verb::Stop:
            Halt(*d);
            break;
        // The target is checked before Halt, so a bad position leaves the play going. With start 0
        // and length 5000, position 5000 is accepted as the end and 5001 is refused.
        case Verb::Seek: {
            Ticks to = 0;
            const Ticks start = d->driver->GetStart();
            const Ticks end = start + d->driver->GetLength();
            if (r.to == "start") {
                to = start;
            } else if (r.to == "end") {
                to = end;
            } else {
                if ((rc = ParsePosition(r.to, d->format, to)) != 0) break;
                if (to < start || to > end) {
                    rc = MCIERR_OUTOFRANGE;
                    break;
                }
            }
            Halt(*d);
            rc = d->driver->Seek(to);
            break;
        }
        case Verb::Set:
            d->format = r.format;
            break;
        case Verb::Status:
            rc = Status(*d, r, answer);
            break;
    }
    if (!rc && r.notify) PostNotice(notify, MCI_NOTIFY_SUCCESSFUL, id);
    return rc;
}

// Works out type, element and name from the form of the command, checks them, and adds the device
// only once its driver has opened, so a failure leaves the table and the next id unchanged. The
// name is the alias if given, else the element, else the device word.
MCIERROR Interpreter::Open(const Request& r, std::string* answer) {
    std::string typeName = r.type;
    std::string element = r.element;
    std::string name = r.alias;
    if (!r.element.empty()) {
        if (name.empty()) name = r.element;
    } else if (typeName.empty() && FindDeviceType(r.device)) {
        typeName = Lower(r.device);  // "open cdaudio"
    } else if (!typeName.empty() && Lower(r.device) == typeName) {
        // "open cdaudio type cdaudio": the type's own device
    } else {
        // The device word is itself the file: "open song.wav" makes song.wav both element and
        // name, and the extension supplies waveaudio.
        element = r.device;
        if (typeName.empty()) typeName = TypeOfExtension(element);
        if (typeName.empty()) return MCIERR_EXTENSION_NOT_FOUND;
    }
    if (name.empty()) name = r.device;
    // Reserved: Execute takes "all" in a close as every device, so a device of this name could not
    // be closed alone.
    if (Lower(name) == "all") return MCIERR_INVALID_DEVICE_NAME;

    std::shared_ptr<DeviceType> type = FindDeviceType(typeName);
    if (!type) return MCIERR_DEVICE_TYPE_REQUIRED;
    if (type->TakesFiles() && element.empty()) return MCIERR_FILENAME_REQUIRED;
    if (Find(name)) return r.alias.empty() ? MCIERR_DEVICE_OPEN : MCIERR_DUPLICATE_ALIAS;
    const std::string key = type->MediaKey(element);
    // Two opens of the same media go together only when both asked to share; one exclusive open,
    // earlier or now, is enough to refuse.
    for (auto& d : devices_)
        if (d->type == typeName && d->mediaKey == key && !(d->shareable && r.shareable))
            return MCIERR_MUST_USE_SHAREABLE;

    auto device = std::make_unique<OpenDevice>();
    if (MCIERROR rc = type->Open(element, device->driver)) return rc;
    if (!device->driver) return MCIERR_INTERNAL;
    device->id = nextId_++;
    device->name = Lower(name);
    device->type = typeName;
    device->mediaKey = key;
    device->shareable = r.shareable;
    device->format = device->driver->GetDefaultTimeFormat();
    if (answer) *answer = std::to_string(device->id);
    devices_.push_back(std::move(device));
    return 0;
}

MCIERROR Interpreter::Play(OpenDevice& d, const Request& r, HWND notify) {
    Driver& driver = *d.driver;
    if (!driver.IsReady()) return MCIERR_DEVICE_NOT_READY;
    const Ticks start = driver.GetStart();
    const Ticks end = start + driver.GetLength();
    // A play without a start goes on from where the device stands.
    Ticks from = std::max(driver.GetPosition(), start);
    Ticks to = end;
    if (!r.from.empty()) {
        if (MCIERROR rc = ParsePosition(r.from, d.format, from)) return rc;
    }
    if (!r.to.empty()) {
        if (MCIERROR rc = ParsePosition(r.to, d.format, to)) return rc;
    }
    // Positions count from the driver's own start and both ends are inclusive. With start 100 and
    // length 400, 100 to 500 is the whole media and 501 is out of range.
    if (from < start || from > end || to < start || to > end || from > to) return MCIERR_OUTOFRANGE;

    if (from == to) {
        // Nothing to play: it is at its end at once.
        Halt(d);
        if (MCIERROR rc = driver.Seek(to)) return rc;
        if (r.notify) PostNotice(notify, MCI_NOTIFY_SUCCESSFUL, d.id);
        return 0;
    }
    // The driver starts first. If it refuses, mode, playTo and pending stay as they were, and an
    // earlier play's notice is superseded only once the new play runs.
    if (MCIERROR rc = driver.Play(from, to)) return rc;
    EndPending(d, MCI_NOTIFY_SUPERSEDED);
    d.mode = OpenDevice::Mode::Playing;
    d.playTo = to;
    d.pending = r.notify ? notify : 0;
    WatchEnds();
    return 0;
}

MCIERROR Interpreter::Status(OpenDevice& d, const Request& r, std::string* answer) {
    Driver& driver = *d.driver;
    std::string text;
    Ticks start = 0;
    Ticks length = 0;
    switch (r.item) {
        case StatusItem::Length:
            if (r.track) {
                if (!driver.GetTrack(r.track, start, length)) return MCIERR_OUTOFRANGE;
            } else {
                length = driver.GetLength();
            }
            text = FormatPosition(length, d.format);
            break;
        case StatusItem::Position:
            if (r.track) {
                if (!driver.GetTrack(r.track, start, length)) return MCIERR_OUTOFRANGE;
                text = FormatPosition(start, d.format);
            } else {
                text = FormatPosition(driver.GetPosition(), d.format);
            }
            break;
        case StatusItem::StartPosition:
            text = FormatPosition(driver.GetStart(), d.format);
            break;
        case StatusItem::Mode:
            text = !driver.IsReady()                     ? "not ready"
                   : d.mode == OpenDevice::Mode::Playing ? "playing"
                   : d.mode == OpenDevice::Mode::Paused  ? "paused"
                                                         : "stopped";
            break;
        case StatusItem::Ready:
        case StatusItem::MediaPresent:
            text = driver.IsReady() ? "true" : "false";
            break;
        case StatusItem::NumberOfTracks:
            text = std::to_string(driver.GetTrackCount());
            break;
        case StatusItem::CurrentTrack: {
            const Ticks now = driver.GetPosition();
            // The last track whose start has been reached wins: starts 0, 100 and 200 with
            // position 150 give 2. Before the first start the answer stays 1.
            int current = 1;
            for (int n = 1; n <= driver.GetTrackCount(); ++n)
                if (driver.GetTrack(n, start, length) && now >= start) current = n;
            text = std::to_string(current);
            break;
        }
        case StatusItem::TimeFormat:
            text = d.format == TimeFormat::Msf ? "msf" : "milliseconds";
            break;
    }
    if (answer) *answer = text;
    return 0;
}

// Clears pending before posting, so a notice goes out once. When none is owed, the zero window
// makes PostNotice do nothing.
void Interpreter::EndPending(OpenDevice& d, WPARAM code) {
    const HWND window = d.pending;
    d.pending = 0;
    PostNotice(window, code, d.id);
}

// A stop, seek or close ends the play: its notice is aborted.
void Interpreter::Halt(OpenDevice& d) {
    if (d.mode != OpenDevice::Mode::Stopped) d.driver->Stop();
    d.mode = OpenDevice::Mode::Stopped;
    EndPending(d, MCI_NOTIFY_ABORTED);
}

// Halt needs the driver, so it comes before the erase. The erase destroys both driver and device,
// and the caller's reference is dead on return.
void Interpreter::Close(OpenDevice& d) {
    Halt(d);
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const auto& p) { return p.get() == &d; });
    if (it != devices_.end()) devices_.erase(it);
}

// Takes the lock itself because the public CloseAll comes here without going through Run. Devices
// go newest first, and the poll window is kept for the next play.
void Interpreter::CloseAll() {
    std::lock_guard guard(lock_);
    while (!devices_.empty()) Close(*devices_.back());
    if (window_) window_->KillTimer(kPollTimer);
}

// Only a playing device is asked, so a paused one keeps its owed notice. Failed and Halted both
// give a failure notice; the aborted one comes from Halt, when a command ended the play.
void Interpreter::Poll(OpenDevice& d) {
    if (d.mode != OpenDevice::Mode::Playing) return;
    switch (d.driver->Poll()) {
        case Driver::Run::Playing:
            return;
        case Driver::Run::Ended:
            d.mode = OpenDevice::Mode::Stopped;
            EndPending(d, MCI_NOTIFY_SUCCESSFUL);
            return;
        case Driver::Run::Failed:
        case Driver::Run::Halted:
            d.mode = OpenDevice::Mode::Stopped;
            EndPending(d, MCI_NOTIFY_FAILURE);
            return;
    }
}

void Interpreter::PollAll() {
    std::lock_guard guard(lock_);
    bool playing = false;
    for (auto& d : devices_) {
        Poll(*d);
        playing = playing || d->mode == OpenDevice::Mode::Playing;
    }
    // With nothing playing the timer would only wake the loop for no work; the next Play or Resume
    // starts it again through WatchEnds.
    if (!playing && window_) window_->KillTimer(kPollTimer);
}

// Makes sure the timer that finds the ends runs.
void Interpreter::WatchEnds() {
    // Created at the first play or resume. Create also settles which thread is the user-interface
    // thread when none has been chosen yet.
    if (!window_) {
        window_ = std::make_unique<PollWindow>();
        if (!window_->Create("MCI", nullptr, 0)) {
            log::Error("media control: no window for the end notices");
            return;
        }
    }
    // All devices share this one timer, so setting it while it runs merely restarts its interval.
    window_->SetTimer(kPollTimer, kMinTimerElapseMs);
}

}  // namespace

void RegisterDeviceType(const std::string& name, std::shared_ptr<DeviceType> type) {
    TypeTable& table = Types();
    std::lock_guard guard(table.lock);
    // A null type unregisters the name. An open device holds its driver rather than the type, so
    // it stays in the interpreter's table.
    if (type)
        table.types[Lower(name)] = std::move(type);
    else
        table.types.erase(Lower(name));
}

// Returns a shared copy, so a type unregistered by another thread meanwhile stays alive while Open
// uses it.
std::shared_ptr<DeviceType> FindDeviceType(const std::string& name) {
    TypeTable& table = Types();
    std::lock_guard guard(table.lock);
    auto it = table.types.find(Lower(name));
    return it == table.types.end() ? nullptr : it->second;
}

MCIERROR SendString(const std::string& command, std::string* answer, HWND notify) {
    return TheInterpreter().Run(command, answer, notify);
}

void CloseAll() {
    TheInterpreter().CloseAll();
}

int GetOpenCount() {
    return TheInterpreter().Count();
}

std::vector<std::string> GetOpenDevices() {
    return TheInterpreter().Names();
}

void WaitIdle() {
    TheInterpreter().WaitIdle();
}

void SetTrace(std::function<void(const std::string& command, MCIERROR result)> trace) {
    TheInterpreter().SetTrace(std::move(trace));
}

}  // namespace plat::mci
