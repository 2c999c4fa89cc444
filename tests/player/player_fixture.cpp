/*
 * Drives the player window through its real GTK widgets and works out from the audio output which
 * frames of the music were played. The sink is held between steps, so the music stands still while
 * a test checks the controls; let_audio_run and wait_for_music_end release it, run the main loop
 * and hold it again. Test waves carry each frame's number in its samples, and played_segments
 * decodes it, which works only if the output has the wave's rate and format at full level.
 */
#include "player_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ostream>

#include "engine/music.h"
#include "gui/gtk_native.h"
#include "tests/support/gtk_driver.h"

namespace cadenza::test_support {

namespace {

// Left values run from 1 to 32767, the positive range of 16 bits, so no frame of the music looks
// like silence.
constexpr int frames_per_left_value = 32767;

void put_sample(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The cast restores the sign: bytes FF FF give 65535, then -1.
int16_t sample_at(const Bytes& b, size_t i) { return static_cast<int16_t>(b[i] | (b[i + 1] << 8)); }

}  // namespace

// Frame i: left 1 + i mod 32767, right -(1 + i div 32767).
Bytes indexed_samples(int frames) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    // Frame 40000 gets left 1 + 7233 = 7234 and right -(1 + 1) = -2.
    put_sample(b, 1 + i % frames_per_left_value);
    put_sample(b, -(1 + i / frames_per_left_value));
  }
  return b;
}

Bytes indexed_wave(int frames) { return wave_file(2, 44100, 16, indexed_samples(frames)); }

int open_descriptors_of(const std::string& path) {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  // With -1, expecting a count of 0 fails too, rather than passing unchecked.
  if (fds == nullptr) return -1;
  while (dirent* entry = readdir(fds)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no terminating null, so the length limits the text. The comparison is exact:
    // `path` must be absolute and free of symbolic links.
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++count;
  }
  closedir(fds);
  return count;
}

void PrintTo(const Controls& c, std::ostream* os) {
  *os << "{\"" << c.play_pause_text << "\" " << (c.play_pause_sensitive ? "sensitive" : "insensitive") << ", Stop "
      << (c.stop_sensitive ? "sensitive" : "insensitive") << ", field \"" << c.file_field << "\"}";
}

PlayerTest::PlayerTest(bool keep_bytes) : sink(keep_bytes), window(std::make_unique<player::DEMO_WINDOW>()) {}

void PlayerTest::SetUp() {
  window->show();
  ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(gui::gtk_widget_of(*window)); }));
}

void PlayerTest::TearDown() {
  // Released first: destroying the window with the device open would otherwise wait for a stalled
  // audio thread.
  sink.release();
  window.reset();
  EXPECT_TRUE(answerer.all_answers_used());
  EXPECT_TRUE(answerer.choosers_as_expected());
}

Controls PlayerTest::controls() const {
  // Runs what is queued for the GUI thread, such as the reset after the music's end, before the
  // controls are read.
  settle();
  return {window->play_pause_button().text(), window->play_pause_button().is_sensitive(),
          window->stop_button().is_sensitive(), window->file_info().text()};
}

void PlayerTest::press(const std::string& label) {
  settle();
  GtkButton* button = find_button(gui::gtk_widget_of(*window), label);
  // A failed ASSERT leaves only this method; the calling test goes on.
  ASSERT_NE(button, nullptr) << "no button reads \"" << label << "\"";
  ASSERT_TRUE(gtk_widget_is_sensitive(GTK_WIDGET(button))) << "\"" << label << "\" is insensitive";
  gtk_button_clicked(button);
  settle();
}

bool PlayerTest::press_if_sensitive(const std::string& label) {
  GtkButton* button = find_button(gui::gtk_widget_of(*window), label);
  const bool pressed = button != nullptr && gtk_widget_is_sensitive(GTK_WIDGET(button));
  if (pressed) gtk_button_clicked(button);
  settle();
  return pressed;
}

void PlayerTest::open(const std::string& path) {
  // Planned before the press, because the chooser opens and is answered while the click is being
  // handled.
  answerer.choose(path);
  press("Open");
}

void PlayerTest::open_cancelled() {
  answerer.cancel();
  press("Open");
}

GtkRange* PlayerTest::slider() const {
  std::vector<GtkWidget*> scales = descendants_of_type(gui::gtk_widget_of(*window), GTK_TYPE_SCALE);
  return scales.size() == 1 ? GTK_RANGE(scales[0]) : nullptr;
}

bool PlayerTest::wait_for_music_end(double seconds) {
  sink.release();
  // Both conditions are needed: paused music also shows "Play", but with Stop sensitive.
  const bool ended = run_until(
      [&] { return window->play_pause_button().text() == "Play" && !window->stop_button().is_sensitive(); }, seconds);
  // The buffer that held the music's last frames is written after the callback that ended
  // it: read on past it before stalling again.
  const uint64_t past_the_end = sink.size() + 4 * sink_pipe_bytes;
  run_until([&] { return sink.size() >= past_the_end; }, seconds);
  sink.hold();
  return ended;
}

void PlayerTest::let_audio_run(uint64_t bytes) {
  // Taken while the sink is still held. The target is a minimum, silence included: 200000 bytes
  // are 50000 frames, and some more may be read before the hold.
  const uint64_t target = sink.size() + bytes;
  sink.release();
  EXPECT_TRUE(run_until([&] { return sink.size() >= target; }));
  sink.hold();
}

// A volume of -1 asks for the level without changing it.
int32_t PlayerTest::music_level() const { return engine::P_MUSIC_STATIC().change_music_volume(-1); }
int32_t PlayerTest::music_playing() const { return engine::P_MUSIC_STATIC().music_is_playing(); }
int32_t PlayerTest::music_paused() const { return engine::P_MUSIC_STATIC().music_is_paused(); }

// Segments are half open: frames 0, 1, 2 and then 0 again give {0, 3} and {0, 1}. Silence is
// skipped without ending a segment, so a pause that loses nothing leaves one segment. Needs a sink
// that keeps its bytes.
std::vector<Segment> PlayerTest::played_segments() const {
  const Bytes output = sink.bytes();
  std::vector<Segment> segments;
  for (size_t at = 0; at + 4 <= output.size(); at += 4) {
    const int left = sample_at(output, at), right = sample_at(output, at + 2);
    if (left == 0 && right == 0) continue;  // silence
    if (left <= 0 || right >= 0) {
      ADD_FAILURE() << "frame " << at / 4 << " of the output is no frame of the music";
      return segments;
    }
    // Undoes indexed_samples: left 7234 and right -2 give 1 * 32767 + 7233 = 40000.
    const int index = (-right - 1) * frames_per_left_value + (left - 1);
    if (!segments.empty() && segments.back().end == index) {
      ++segments.back().end;
    } else {
      segments.push_back({index, index + 1});
    }
  }
  return segments;
}

}  // namespace cadenza::test_support
