#include "corked_stream_clock.hpp"

#include <gst/audio/audio.h>

#include <atomic>
#include <string_view>

namespace nelv::web_process {

// PulseAudio's client library 16.1 (Debian 12's libpulse0; the same library
// speaks to PipeWire through pipewire-pulse) gives a stream that starts
// corked a clock that runs from the moment the stream connects:
// pa_smoother_2_get() in src/pulsecore/time-smoother_2.c returns the time
// since the stream was made while the smoother has no measurement yet, even
// though it is paused. GStreamer's pulsesink connects its stream corked when
// a media element preloads, and its clock (gst_pulsesink_get_time() in
// ext/pulse/pulsesink.c) is that time. When the page plays, the pipeline
// takes its base time from that clock, gst_audio_base_sink_render() in
// gst-libs/gst/audio/gstaudiobasesink.c adds it to the first buffer's time,
// and the samples go that far into the stream: the server plays as much
// silence first as the element sat paused, and the position stays at zero
// meanwhile. Resuming after a pause is right, because by then the clock has
// been measured.
//
// The engine's pulsesink is given a clock that reads zero until its stream
// has really started, and from then on what pulsesink says. Started means
// uncorked, which gst_pulseringbuffer_commit() does once it has written a
// ring buffer's worth or the server takes no more while corked, a few
// milliseconds after the ring buffer starts when the track is loaded.
// pulsesink's own clock is not asked before: a faulty reading once taken
// holds the clock where it was (pa_stream_get_time() never goes back). A
// library with the fix reads zero there anyway, so the wrapper changes
// nothing where nothing is wrong. PulseAudio fixed it in 16.2 (commit 686ae9c6, "time-smoother-2:
// Fix stream time when stream starts paused", merge request 745); remove
// this once the oldest distribution the shell supports ships libpulse 16.2
// or later, measured with bench/sound_latency.py.
namespace corked_stream_clock_workaround {

constexpr std::string_view kSinkFactory = "pulsesink";
// Past this after the ring buffer started, the stream is taken as uncorked
// whatever was written.
constexpr gint64 kSettleUs = 20 * G_USEC_PER_SEC / 1000;

struct WrappedClock {
  GstAudioClockGetTimeFunc read;
  gpointer data;
  GDestroyNotify destroy;
  GstAudioBaseSink* sink;  // owns the clock, which it invalidates before it goes
  // Clock readings come from any thread.
  std::atomic<bool> passing = false;   // the stream has started since the ring buffer was set up
  std::atomic<gint64> started_at = 0;  // when its ring buffer was first seen started
};

// What pulsesink has written fills its ring buffer: it has uncorked.
bool filled(const GstAudioBaseSink* sink, const GstAudioRingBuffer* ring) {
  const guint64 next = sink->next_sample;  // -1 until the first buffer
  const guint64 size = static_cast<guint64>(ring->spec.segsize) * ring->spec.segtotal;
  return next != static_cast<guint64>(-1) && ring->spec.info.bpf > 0 &&
         next * ring->spec.info.bpf >= size;
}

GstClockTime read_clock(GstClock* clock, gpointer user_data) {
  auto* wrapped = static_cast<WrappedClock*>(user_data);
  GstAudioRingBuffer* ring = wrapped->sink->ringbuffer;
  if (ring && ring->acquired && !wrapped->passing) {
    if (g_atomic_int_get(&ring->state) != GST_AUDIO_RING_BUFFER_STATE_STARTED) return 0;
    const gint64 now = g_get_monotonic_time();
    gint64 started_at = 0;
    if (wrapped->started_at.compare_exchange_strong(started_at, now)) started_at = now;
    if (!filled(wrapped->sink, ring) && now - started_at < kSettleUs) return 0;
    wrapped->passing = true;
  }
  return wrapped->read(clock, wrapped->data);
}

void free_wrapped_clock(gpointer user_data) {
  auto* wrapped = static_cast<WrappedClock*>(user_data);
  if (wrapped->destroy) wrapped->destroy(wrapped->data);
  delete wrapped;
}

// New caps set the ring buffer up again, with a new stream and a new clock
// that has the same fault.
GstPadProbeReturn on_sink_event(GstPad*, GstPadProbeInfo* info, gpointer user_data) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  auto* wrapped = static_cast<WrappedClock*>(user_data);
  wrapped->passing = false;
  wrapped->started_at = 0;
  return GST_PAD_PROBE_OK;
}

void wrap_clock(GstAudioBaseSink* sink) {
  if (!sink->provided_clock || !GST_IS_AUDIO_CLOCK(sink->provided_clock)) return;
  GstAudioClock* clock = GST_AUDIO_CLOCK(sink->provided_clock);
  if (clock->func == read_clock) return;
  GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(sink), "sink");
  if (!pad) return;
  auto* wrapped = new WrappedClock{clock->func, clock->user_data, clock->destroy_notify, sink};
  GST_OBJECT_LOCK(clock);
  clock->func = read_clock;
  clock->user_data = wrapped;
  clock->destroy_notify = free_wrapped_clock;
  GST_OBJECT_UNLOCK(clock);
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_sink_event, wrapped, nullptr);
  gst_object_unref(pad);
}

// Every element the engine puts in a bin passes here; its sinks are made
// inside the automatic sink's bin.
gboolean on_element_added(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* element = static_cast<GstElement*>(g_value_get_object(&values[1]));
  if (!GST_IS_AUDIO_BASE_SINK(element)) return TRUE;
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) == kSinkFactory)
    wrap_clock(GST_AUDIO_BASE_SINK(element));
  return TRUE;
}

}  // namespace corked_stream_clock_workaround

void keep_corked_stream_clocks_still() {
  // The engine initialises GStreamer with its first media element, passing
  // only the --gst options of the shell's own command line (WebCore's
  // extractGStreamerOptionsFromCommandLine()), which the shell takes none of:
  // initialising it here first leaves the engine's set-up as it was.
  if (!gst_init_check(nullptr, nullptr, nullptr)) return;
  g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0,
                             corked_stream_clock_workaround::on_element_added, nullptr, nullptr);
}

}  // namespace nelv::web_process
