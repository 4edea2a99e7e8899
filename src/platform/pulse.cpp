/*
 * Keeps one threaded PulseAudio main loop and one context in file-wide globals that capture,
 * playback and the input controls share. Connect creates the loop once, replaces any context that
 * is not ready, waits for readiness through WaitLocked with a timer deadline, then subscribes to
 * source and server events. Each query and setter checks Connected, locks the loop, starts an
 * operation and blocks in WaitOp while the loop thread runs the callback that signals it. The
 * event counter grows on context state changes, subscribed events and each setter's own change, so
 * readers compare two counts to learn whether sources may have changed.
 */
#include "platform/pulse.h"

#include <memory>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::pulse {
namespace {

// Created by the first Connect that gets this far and not freed here afterwards; only Connect
// writes it, under gConnectMutex.
pa_threaded_mainloop* gLoop = nullptr;
// Replaced by Connect whenever it is not ready; DropContext sets it back to nullptr, which makes
// Connected report false.
pa_context* gCtx = nullptr;
// Relaxed ordering is enough because readers only compare counts; the loop thread and the setters
// both add to it.
std::atomic<uint64_t> gEvents{0};
// Serialises Connect so two threads cannot each create a main loop or race over replacing the
// context.
std::mutex gConnectMutex;

// Runs on the loop thread for each context state change; the signal wakes WaitLocked so it asks
// the state again.
void ContextState(pa_context*, void*) {
    gEvents.fetch_add(1, std::memory_order_relaxed);
    pa_threaded_mainloop_signal(gLoop, 0);
}

// Counts subscribed source and server events; no thread waits on these, so it does not signal.
void SubscribeCb(pa_context*, pa_subscription_event_type_t, uint32_t, void*) {
    gEvents.fetch_add(1, std::memory_order_relaxed);
}

// Waits (mainloop locked) for an operation to finish.
void WaitOp(pa_operation* op) {
    // A null operation means the request could not be started, so there is nothing to wait for and
    // no callback will come.
    if (!op) return;
    // Waiting releases the loop lock, so the loop thread can run the operation's callback, whose
    // signal ends each wait.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(gLoop);
    pa_operation_unref(op);
}

// Stores the server's success flag (nonzero for success) in the caller's int, which keeps its
// starting 0 if no answer arrives.
void SuccessCb(pa_context*, int success, void* ud) {
    *static_cast<int*>(ud) = success;
    pa_threaded_mainloop_signal(gLoop, 0);
}

// Callers hold the main-loop lock.
void DropContext() {
    if (gCtx) {
        pa_context_disconnect(gCtx);
        pa_context_unref(gCtx);
        gCtx = nullptr;
    }
}

} // namespace

// The loop thread changes the context state, so it is read under the loop lock.
bool Connected() {
    if (!gLoop || !gCtx) return false;
    pa_threaded_mainloop_lock(gLoop);
    bool ok = pa_context_get_state(gCtx) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(gLoop);
    return ok;
}

namespace {
// Runs on the loop thread at the deadline; sets the waiter's flag and wakes it so the loop below
// can end.
void DeadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* ud) {
    *static_cast<bool*>(ud) = true;
    pa_threaded_mainloop_signal(gLoop, 0);
}
} // namespace

bool WaitLocked(const std::function<int()>& state, int timeoutMs) {
    // The state callbacks signal the main loop; so does a timer at the
    // deadline, which the server's thread runs like any other event.
    bool passed = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(gLoop);
    timeval when;
    // A negative timeout becomes 0; e.g. 2000 ms adds 2,000,000 microseconds to the current time.
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(std::max(timeoutMs, 0)) * 1000);
    // The timer holds the address of the local flag, so it is freed below before the function
    // returns.
    pa_time_event* timer = api->time_new(api, &when, DeadlinePassed, &passed);
    // Asked once before any wait, so a state that is already settled returns at once.
    int st = state();
    while (st == 0 && !passed) {
        pa_threaded_mainloop_wait(gLoop);
        st = state();
    }
    // time_new may give null; then only the state callbacks can end the wait.
    if (timer) api->time_free(timer);
    // A timeout leaves st at 0, so a timeout and a failure both return false.
    return st > 0;
}

bool Connect(int timeoutMs) {
    std::lock_guard<std::mutex> guard(gConnectMutex);
    // The loop is made lazily; if it cannot start it is freed and nulled so a later call tries
    // again.
    if (!gLoop) {
        gLoop = pa_threaded_mainloop_new();
        if (!gLoop) return false;
        if (pa_threaded_mainloop_start(gLoop) < 0) {
            pa_threaded_mainloop_free(gLoop);
            gLoop = nullptr;
            return false;
        }
    }
    pa_threaded_mainloop_lock(gLoop);
    // A context that is already ready is reused and nothing is reconnected.
    if (gCtx && pa_context_get_state(gCtx) == PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(gLoop);
        return true;
    }
    // A context in any other state is discarded and a fresh one created.
    DropContext();
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_APPLICATION_NAME, "Kestrune");
    pa_proplist_sets(pl, PA_PROP_APPLICATION_ICON_NAME, "kestrune");
    gCtx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(gLoop), "Kestrune", pl);
    pa_proplist_free(pl);
    if (!gCtx) {
        pa_threaded_mainloop_unlock(gLoop);
        return false;
    }
    pa_context_set_state_callback(gCtx, ContextState, nullptr);
    // With NOAUTOSPAWN no server is started if none is running; if connecting cannot even begin
    // the new context is dropped.
    if (pa_context_connect(gCtx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        DropContext();
        pa_threaded_mainloop_unlock(gLoop);
        return false;
    }
    // Waits with the lock held; callbacks still run because each wait releases it.
    const bool ready = WaitLocked(
        [] {
            auto st = pa_context_get_state(gCtx);
            // States still on the way to ready count as good and give 0, keep waiting; failed or
            // terminated gives -1.
            return st == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(st) ? 0 : -1;
        },
        timeoutMs);
    if (ready) {
        // The callback is set before subscribing so no event arriving right after the subscription
        // is missed.
        pa_context_set_subscribe_callback(gCtx, SubscribeCb, nullptr);
        int ok = 0;
        // Blocks until the server has answered; the answer's flag does not change what Connect
        // returns.
        WaitOp(pa_context_subscribe(gCtx,
                                    static_cast<pa_subscription_mask_t>(
                                        PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                                    SuccessCb, &ok));
    } else {
        // A timeout or failure drops the context so the next Connect starts afresh.
        DropContext();
    }
    pa_threaded_mainloop_unlock(gLoop);
    return ready;
}

pa_threaded_mainloop* Mainloop() {
    return gLoop;
}
pa_context* Context() {
    return gCtx;
}
uint64_t SourceEventCount() {
    return gEvents.load(std::memory_order_relaxed);
}

namespace {
// Gathers SourceCb results; the caller waits in WaitOp until the list's end is reported.
struct ListCtx {
    std::vector<SourceInfo> out;
};
void SourceCb(pa_context*, const pa_source_info* i, int eol, void* ud) {
    // A nonzero eol marks the end of the list, so the waiter is signalled instead of adding an
    // entry.
    if (eol || !i) {
        pa_threaded_mainloop_signal(gLoop, 0);
        return;
    }
    SourceInfo s;
    // A null name becomes empty and a null description falls back to the name.
    s.name = i->name ? i->name : "";
    s.description = i->description ? i->description : s.name;
    s.index = i->index;
    // A source that monitors a sink has a valid monitor_of_sink index.
    s.monitor = i->monitor_of_sink != PA_INVALID_INDEX;
    s.muted = i->mute != 0;
    // The channel average over PA_VOLUME_NORM, so normal volume reads 1.0 and a boosted source
    // reads above 1.
    s.volume = static_cast<float>(pa_cvolume_avg(&i->volume)) / PA_VOLUME_NORM;
    s.channels = i->channel_map.channels;
    static_cast<ListCtx*>(ud)->out.push_back(std::move(s));
}
// The answer lives on the heap, shared by the asker and the callback: a
// reply that comes after the asker gave up never writes into a stack frame
// that is gone.
struct ServerAnswer {
    std::string defaultSource;
};
void ServerCb(pa_context*, const pa_server_info* i, void* ud) {
    // ud is the heap copy of the shared pointer made by DefaultSourceName; deleting it here drops
    // the callback's share.
    auto* answer = static_cast<std::shared_ptr<ServerAnswer>*>(ud);
    // Missing server info or no default source leaves the string empty.
    if (i && i->default_source_name) (*answer)->defaultSource = i->default_source_name;
    delete answer;
    pa_threaded_mainloop_signal(gLoop, 0);
}
} // namespace

std::string DefaultSourceName() {
    // Not connected gives an empty name, the same result as a server with no default source.
    if (!Connected()) return {};
    auto answer = std::make_shared<ServerAnswer>();
    pa_threaded_mainloop_lock(gLoop);
    // A second owner handed to the callback, so the answer lives on whichever side finishes last.
    auto* forCallback = new std::shared_ptr<ServerAnswer>(answer);
    pa_operation* op = pa_context_get_server_info(gCtx, ServerCb, forCallback);
    if (!op) delete forCallback; // no callback will come
    // The answer is read while still locked because the callback writes it on the loop thread.
    WaitOp(op);
    std::string name = answer->defaultSource;
    pa_threaded_mainloop_unlock(gLoop);
    return name;
}

std::vector<SourceInfo> ListSources() {
    if (!Connected()) return {};
    // Asked before taking the lock; DefaultSourceName locks and unlocks on its own.
    std::string def = DefaultSourceName();
    ListCtx lc;
    pa_threaded_mainloop_lock(gLoop);
    WaitOp(pa_context_get_source_info_list(gCtx, SourceCb, &lc));
    pa_threaded_mainloop_unlock(gLoop);
    // Ranks the default 0, other sources 1, monitors 2; the stable sort keeps server order within
    // a rank, so server order monitor, mic, default becomes default, mic, monitor.
    std::stable_sort(lc.out.begin(), lc.out.end(), [&](const SourceInfo& a, const SourceInfo& b) {
        auto rank = [&](const SourceInfo& s) { return s.name == def ? 0 : (s.monitor ? 2 : 1); };
        return rank(a) < rank(b);
    });
    return lc.out;
}

bool SetDefaultSource(const std::string& name) {
    if (!Connected()) return false;
    // ok stays 0 when the operation cannot start, which returns false.
    int ok = 0;
    pa_threaded_mainloop_lock(gLoop);
    WaitOp(pa_context_set_default_source(gCtx, name.c_str(), SuccessCb, &ok));
    pa_threaded_mainloop_unlock(gLoop);
    // The server's own event for it comes later than its answer.
    gEvents.fetch_add(1, std::memory_order_relaxed);
    return ok != 0;
}

bool SetSourceMute(const std::string& name, bool mute) {
    if (!Connected()) return false;
    int ok = 0;
    pa_threaded_mainloop_lock(gLoop);
    WaitOp(pa_context_set_source_mute_by_name(gCtx, name.c_str(), mute, SuccessCb, &ok));
    pa_threaded_mainloop_unlock(gLoop);
    // The server's own event for it comes later than its answer.
    gEvents.fetch_add(1, std::memory_order_relaxed);
    return ok != 0;
}

bool SetSourceVolume(const std::string& name, float volume, uint8_t channels) {
    if (!Connected()) return false;
    // Clamped before scaling, so 1.3 becomes 1.0 and negative values 0.
    volume = std::clamp(volume, 0.0f, 1.0f);
    pa_cvolume cv;
    // Zero channels means two; e.g. 0.5 gives 0.5 × 65536 + 0.5 = 32768.5, cast to 32768 on every
    // channel.
    pa_cvolume_set(&cv, channels ? channels : 2,
                   static_cast<pa_volume_t>(volume * PA_VOLUME_NORM + 0.5f));
    int ok = 0;
    pa_threaded_mainloop_lock(gLoop);
    WaitOp(pa_context_set_source_volume_by_name(gCtx, name.c_str(), &cv, SuccessCb, &ok));
    pa_threaded_mainloop_unlock(gLoop);
    // The server's own event for it comes later than its answer.
    gEvents.fetch_add(1, std::memory_order_relaxed);
    return ok != 0;
}

} // namespace platform::pulse
