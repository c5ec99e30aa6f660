// A JACK client for the stand-alone programs' first-start test: plays a sine into every input port of the client
// named on the command line and measures what comes back from that client's output ports.
//
//   jack-probe CLIENT SECONDS HZ
//
// Prints "rms <level> peak <level>" of the output over the second half of the run (the first half lets the
// program settle) and exits 0; exits 2 when the client has no ports to connect, 1 when JACK cannot be reached.
//
//   jack-probe --watch CLIENT SECONDS
//
// Watches for the client with one JACK client of its own, opened before the program starts: prints "ready" once
// it is connected, then "seen" once the client's ports are there on three looks in a row (the program may close
// and reopen its device while it starts), or "unseen" and exits 4 when SECONDS pass first. After "seen" it stays
// until the client has gone (the program quit), prints "gone" and exits 0.
// Why not jack_lsp in a loop: each jack_lsp opens and closes a client, and libjack (1.9.21) can hang a client for
// good when it closes while it takes in the news of another client opening or closing, which a program does while
// it scans its devices at start and when it quits. A watcher that stays open for the program's whole run brings
// it no such news.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kListenPorts = 2;
constexpr float kAmplitude = 0.25f; // -12 dBFS, about what a guitar gives an interface

struct Probe
{
    jack_port_t* signal = nullptr;
    jack_port_t* listen[kListenPorts] = {};
    double phase = 0.0, step = 0.0;
    std::atomic<bool> measuring{false};
    // Touched by the process thread only while the client is active.
    double sumSquares = 0.0;
    double frames = 0.0;
    float peak = 0.0f;
};

int process(jack_nframes_t count, void* arg)
{
    auto& probe = *static_cast<Probe*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(probe.signal, count));
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        out[i] = kAmplitude * static_cast<float>(std::sin(probe.phase));
        probe.phase = std::fmod(probe.phase + probe.step, 2.0 * M_PI);
    }
    if (!probe.measuring.load(std::memory_order_relaxed))
        return 0;
    for (auto* port : probe.listen)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(port, count));
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            probe.sumSquares += static_cast<double>(in[i]) * in[i];
            probe.peak = std::max(probe.peak, std::fabs(in[i]));
        }
    }
    probe.frames += count;
    return 0;
}

std::vector<std::string> portsOf(jack_client_t* client, const std::string& owner, unsigned long flags)
{
    std::vector<std::string> names;
    const std::string pattern = "^" + owner + ":";
    if (const char** ports = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.emplace_back(ports[i]);
        jack_free(ports);
    }
    return names;
}
int watch(const std::string& target, double seconds)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("tolvane-watch", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    const auto say = [](const char* word)
    {
        std::printf("%s\n", word);
        std::fflush(stdout);
    };
    // Three looks in a row, a tenth of a second apart, that find the client there (or, later, gone).
    const auto waitFor = [&](bool there, std::chrono::steady_clock::time_point end)
    {
        int looks = 0;
        while (looks < 3 && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const bool present = !portsOf(client, target, JackPortIsInput).empty() ||
                                 !portsOf(client, target, JackPortIsOutput).empty();
            looks = present == there ? looks + 1 : 0;
        }
        return looks >= 3;
    };
    say("ready");
    const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    int result = 0;
    if (!waitFor(true, std::chrono::steady_clock::now() + limit))
    {
        say("unseen");
        result = 4;
    }
    else
    {
        say("seen");
        // A test that fails midway kills the watcher; an hour bounds one that is forgotten.
        waitFor(false, std::chrono::steady_clock::now() + std::chrono::hours(1));
        say("gone");
    }
    jack_client_close(client);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--watch")
        return watch(argv[2], std::atof(argv[3]));
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: jack-probe CLIENT SECONDS HZ | jack-probe --watch CLIENT SECONDS\n");
        return 1;
    }
    const std::string target = argv[1];
    const double seconds = std::atof(argv[2]), hz = std::atof(argv[3]);

    jack_status_t status{};
    jack_client_t* client = jack_client_open("tolvane-probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }

    Probe probe;
    probe.step = 2.0 * M_PI * hz / jack_get_sample_rate(client);
    probe.signal = jack_port_register(client, "signal", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (int i = 0; i < kListenPorts; ++i)
        probe.listen[i] = jack_port_register(client, ("listen_" + std::to_string(i + 1)).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, &probe);
    if (jack_activate(client) != 0)
    {
        jack_client_close(client);
        return 1;
    }

    // A program may close and reopen its device while it starts, and a busy machine starts it slowly: its ports are
    // waited for up to 30 s. While JUCE sets up its device it also registers ports on clients it never activates
    // and closes again; the server refuses to connect those, so the ports are looked up and connected again until
    // every connection is made.
    const auto connectAll = [&](const std::vector<std::string>& inputs, const std::vector<std::string>& outputs)
    {
        bool all = !inputs.empty() && !outputs.empty();
        for (const auto& port : inputs)
        {
            const int made = jack_connect(client, jack_port_name(probe.signal), port.c_str());
            all = all && (made == 0 || made == EEXIST);
        }
        for (std::size_t i = 0; i < outputs.size(); ++i)
        {
            const int made = jack_connect(client, outputs[i].c_str(), jack_port_name(probe.listen[i % kListenPorts]));
            all = all && (made == 0 || made == EEXIST);
        }
        return all;
    };
    auto inputs = portsOf(client, target, JackPortIsInput);
    auto outputs = portsOf(client, target, JackPortIsOutput);
    for (int wait = 0; wait < 300 && !connectAll(inputs, outputs); ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        inputs = portsOf(client, target, JackPortIsInput);
        outputs = portsOf(client, target, JackPortIsOutput);
    }
    if (inputs.empty() || outputs.empty())
    {
        std::fprintf(stderr, "%s has %zu input and %zu output ports\n", target.c_str(), inputs.size(), outputs.size());
        jack_client_close(client);
        return 2;
    }

    const auto half = std::chrono::duration<double>(seconds / 2.0);
    std::this_thread::sleep_for(half);
    probe.measuring.store(true);
    std::this_thread::sleep_for(half);
    jack_deactivate(client); // the process thread has stopped: its sums can be read
    jack_client_close(client);

    const double channels = std::min<double>(kListenPorts, static_cast<double>(outputs.size()));
    const double rms = probe.frames > 0 ? std::sqrt(probe.sumSquares / (probe.frames * channels)) : 0.0;
    std::printf("rms %.6f peak %.6f\n", rms, static_cast<double>(probe.peak));
    return 0;
}
