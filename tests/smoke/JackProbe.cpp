// A JACK client for the stand-alone programs' first-start test: plays a sine into every input port of the client
// named on the command line and measures what comes back from that client's output ports.
//
//   jack-probe CLIENT SECONDS HZ
//
// Prints "rms <level> peak <level>" of the output over the second half of the run (the first half lets the
// program settle) and exits 0; exits 2 when the client has no ports to connect, 1 when JACK cannot be reached.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: jack-probe CLIENT SECONDS HZ\n");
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
    // waited for up to 30 s.
    auto inputs = portsOf(client, target, JackPortIsInput);
    auto outputs = portsOf(client, target, JackPortIsOutput);
    for (int wait = 0; wait < 300 && (inputs.empty() || outputs.empty()); ++wait)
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
    for (const auto& port : inputs)
        jack_connect(client, jack_port_name(probe.signal), port.c_str());
    for (std::size_t i = 0; i < outputs.size(); ++i)
        jack_connect(client, outputs[i].c_str(), jack_port_name(probe.listen[i % kListenPorts]));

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
