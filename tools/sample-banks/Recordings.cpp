#include "tools/sample-banks/Recordings.h"

#include "tools/sample-banks/Synth.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tolvane::samplegen
{

namespace
{

constexpr double kPi = std::numbers::pi;
constexpr int kRate = 48000;

/** Peak of the one-shots and loops before encoding: the lossy encoder may overshoot a little, and every file
    must stay at or below -1 dBFS. */
constexpr double kPeakDb = -4.0;

// Vowel resonances of an adult voice (Hz), used by the crowds.
const std::vector<Formant> kAh{{800, 1.0, 7}, {1200, 0.6, 8}, {2500, 0.25, 9}};
const std::vector<Formant> kEh{{550, 1.0, 7}, {1800, 0.55, 8}, {2500, 0.3, 9}};
const std::vector<Formant> kEe{{300, 1.0, 6}, {2300, 0.5, 9}, {3000, 0.3, 9}};
const std::vector<Formant> kOh{{500, 1.0, 7}, {900, 0.5, 8}, {2400, 0.15, 9}};
const std::vector<Formant> kOo{{320, 1.0, 6}, {800, 0.3, 7}, {2300, 0.05, 9}};

/** Calls `event` at moments from `from` to `to` seconds, spaced `gapLo`..`gapHi` apart. */
template <typename Event>
void scatter(Random& random, double from, double to, double gapLo, double gapHi, Event event)
{
    for (double t = from; t < to; t += random.between(gapLo, gapHi))
        event(t);
}

/** A voice of a crowd: its pitch wanders around `hz` and its level around `lo`..1. */
Voice crowdVoice(std::uint32_t seed, double hz, const std::vector<Formant>& vowel, double wanderRate, double lo)
{
    Voice v;
    const Wander pitch(seed, 0.7, -1.0, 1.0);
    const double vibrato = 4.5 + (seed % 7) * 0.3;
    v.pitch = [=](double t)
    { return hz * (1.0 + 0.05 * pitch.at(t)) * (1.0 + 0.004 * std::sin(2.0 * kPi * vibrato * t)); };
    const Wander level(seed ^ 0xA5A5u, wanderRate, lo, 1.0);
    v.level = [=](double t) { return level.at(t); };
    v.breath = 0.2;
    v.resonances = vowel;
    return v;
}

/** `v` with its pitch falling by `fall` of itself over `length` seconds and its level scaled by `gain` and swelling
    in over `rise` and out over `decay` seconds. */
Voice falling(Voice v, double length, double fall, double gain, double rise, double decay)
{
    const auto pitch = v.pitch;
    const auto wander = v.level;
    v.pitch = [=](double t) { return pitch(t) * (1.0 - fall * t / length); };
    v.level = [=](double t) { return gain * wander(t) * swell(t, rise, decay, length); };
    return v;
}

/** Murmuring talkers: syllables (level and vowel moving a few times a second) under slower phrases. */
void talkers(Take& take, int count, std::uint32_t seed, Random& random)
{
    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t s = seed + static_cast<std::uint32_t>(i) * 977u;
        Voice v;
        const double hz = random.between(95.0, 230.0);
        const Wander inflection(s, 1.5, 0.85, 1.15);
        v.pitch = [=](double t) { return hz * inflection.at(t); };
        const Wander syllables(s + 1, random.between(4.0, 6.0), 0.0, 1.0);
        const Wander phrases(s + 2, 0.6, 0.0, 1.0);
        v.level = [=](double t)
        {
            const double syl = syllables.at(t);
            return syl * syl * std::min(1.0, 1.6 * phrases.at(t));
        };
        v.breath = 0.15;
        v.resonances = kAh;
        const Wander f1(s + 3, 5.0, 300.0, 800.0), f2(s + 4, 4.0, 900.0, 2000.0);
        v.formants = [=](double t, std::vector<Formant>& r)
        {
            r[0].hz = f1.at(t);
            r[1].hz = f2.at(t);
        };
        take.addVoice(v, 0.0, take.frames() / static_cast<double>(take.rate), random);
    }
}

/** Rain: a broadband hiss that breathes slowly, with drops ringing through it. */
void rain(Take& take, std::uint32_t seed, double dropsPerSecond)
{
    Random random(seed);
    const double length = take.frames() / static_cast<double>(take.rate);
    const Wander swellCurve(seed, 0.8, 0.75, 1.0);
    take.addNoise([=](double t) { return swellCurve.at(t); }, {}, 0.0, length, random);
    take.highPass(250.0);
    take.lowPass(7000.0);
    scatter(
        random, 0.0, length, 0.2 / dropsPerSecond, 1.8 / dropsPerSecond,
        [&](double t)
        {
            const double hz = random.between(2500.0, 6000.0);
            const double loud = random.between(0.5, 2.0);
            take.addNoise([=](double u) { return loud * strike(u, 0.0003, 0.004); }, {{hz, 1.0, 8.0}}, t, 0.03, random);
        });
}

/** A bark: a quick falling call through a dog's mouth, fading fast. */
void bark(Take& take, double at, double hz, double loud, Random& random)
{
    Voice v;
    v.pitch = [=](double t) { return hz * (1.0 - 0.25 * std::min(1.0, t / 0.18)); };
    v.level = [=](double t) { return loud * strike(t, 0.008, 0.08); };
    v.breath = 0.3;
    v.resonances = {{700, 1.0, 6}, {1500, 0.7, 7}, {2600, 0.35, 8}};
    take.addVoice(v, at, 0.35, random);
}

/** A clink of glass: three inharmonic partials around `hz`. */
void clink(Take& take, double at, double hz, double loud, double decay)
{
    take.addPartials({{hz, loud, decay}, {hz * 2.76, 0.6 * loud, 0.6 * decay}, {hz * 5.4, 0.3 * loud, 0.35 * decay}},
                     at, 8.0 * decay);
}

} // namespace

namespace plenwick
{

Recording cheer()
{
    Take take(kRate, 12.6);
    Random random(1201);
    const std::array<const std::vector<Formant>*, 4> vowels{&kAh, &kEh, &kOh, &kEe};
    for (int i = 0; i < 28; ++i)
        take.addVoice(crowdVoice(1201u + static_cast<std::uint32_t>(i) * 131u, random.between(170.0, 420.0),
                                 *vowels[static_cast<size_t>(i) % vowels.size()], 1.5, 0.2),
                      0.0, 12.6, random);
    take.addNoise(constant(0.3), {{1200, 1.0, 0.8}, {3000, 0.6, 1.0}}, 0.0, 12.6, random);
    take.highPass(80.0);
    return loop(std::move(take), 576000, kPeakDb);
}

Recording boo()
{
    Take take(kRate, 336000L);
    Random random(1202);
    for (int i = 0; i < 18; ++i)
    {
        const double start = random.between(0.05, 0.6);
        const double length = random.between(5.4, 6.2);
        Voice v =
            falling(crowdVoice(1202u + static_cast<std::uint32_t>(i) * 71u, random.between(95.0, 170.0), kOo, 1.0, 0.6),
                    length, 0.08, 1.0, 0.5, 1.2);
        take.addVoice(v, start, length, random);
    }
    take.lowPass(1200.0);
    return oneShot(std::move(take), kPeakDb);
}

Recording whistles()
{
    Take take(kRate, 576000L);
    Random random(1203);
    const std::array<const std::vector<Formant>*, 3> vowels{&kAh, &kEh, &kOh};
    for (int i = 0; i < 16; ++i)
    {
        Voice v = crowdVoice(1203u + static_cast<std::uint32_t>(i) * 53u, random.between(180.0, 400.0),
                             *vowels[static_cast<size_t>(i) % vowels.size()], 1.5, 0.3);
        const auto wander = v.level;
        v.level = [=](double t) { return 0.35 * wander(t) * swell(t, 0.3, 4.0, 11.8); };
        take.addVoice(v, 0.05, 11.8, random);
    }
    // Whistles: near-pure tones gliding up and falling back, some in two parts as a wolf whistle.
    scatter(random, 0.2, 9.5, 0.6, 1.6,
            [&](double at)
            {
                const double hz = random.between(2100.0, 3000.0);
                const double length = random.between(0.6, 1.5);
                Voice v;
                v.pitch = [=](double t)
                {
                    const double u = t / length;
                    return hz * (u < 0.4 ? 0.8 + 0.5 * u : 1.0 - 0.3 * (u - 0.4));
                };
                v.level = [=](double t) { return 2.0 * swell(t, 0.05, 0.15, length); };
                v.resonances = {{hz, 1.0, 3.0}};
                v.formants = [=](double t, std::vector<Formant>& r) { r[0].hz = v.pitch(t); };
                take.addVoice(v, at, length, random);
            });
    take.highPass(100.0);
    return oneShot(std::move(take), kPeakDb);
}

Recording gasp()
{
    Take take(kRate, 163200L);
    Random random(1204);
    for (int i = 0; i < 12; ++i)
    {
        const double length = random.between(1.4, 2.2);
        const double loud = random.between(0.6, 1.0);
        take.addNoise([=](double t) { return loud * swell(t, 0.12, 0.9, length); },
                      {{1500, 1.0, 2.5}, {2600, 0.35, 3.0}}, random.between(0.05, 0.3), length, random);
    }
    for (int i = 0; i < 4; ++i)
    {
        Voice v = crowdVoice(1204u + static_cast<std::uint32_t>(i), random.between(180.0, 300.0), kOh, 1.0, 0.5);
        const auto wander = v.level;
        v.level = [=](double t) { return 0.05 * wander(t) * swell(t, 0.2, 0.8, 1.6); };
        take.addVoice(v, 0.3, 1.6, random);
    }
    take.highPass(300.0);
    return oneShot(std::move(take), kPeakDb);
}

Recording sigh()
{
    Take take(kRate, 187199L);
    Random random(1205);
    for (int i = 0; i < 10; ++i)
    {
        const double length = random.between(2.6, 3.5);
        Voice v = falling(
            crowdVoice(1205u + static_cast<std::uint32_t>(i) * 17u, random.between(200.0, 260.0), kAh, 1.0, 0.6),
            length, 0.35, 0.5, 0.25, 1.5);
        v.breath = 0.5;
        v.resonances = {{700, 1.0, 5}, {1100, 0.4, 6}, {2500, 0.1, 8}};
        take.addVoice(v, random.between(0.05, 0.3), length, random);
    }
    take.addNoise([](double t) { return 0.3 * swell(t, 0.3, 1.8, 3.6); }, {{700, 1.0, 2.0}}, 0.1, 3.6, random);
    take.highPass(120.0);
    return oneShot(std::move(take), kPeakDb);
}

Recording letdown()
{
    Take take(kRate, 312000L);
    Random random(1206);
    for (int i = 0; i < 16; ++i)
    {
        const double length = random.between(5.0, 6.1);
        Voice v = falling(
            crowdVoice(1206u + static_cast<std::uint32_t>(i) * 29u, random.between(200.0, 280.0), kOh, 0.8, 0.6),
            length, 0.3, 1.0, 0.4, 2.5);
        v.resonances = {{460, 1.0, 6}, {850, 0.45, 7}, {2400, 0.1, 9}};
        take.addVoice(v, random.between(0.05, 0.35), length, random);
    }
    take.highPass(100.0);
    return oneShot(std::move(take), kPeakDb);
}

Recording affirm()
{
    Take take(kRate, 139200L);
    Random random(1207);
    for (int i = 0; i < 14; ++i)
    {
        const double length = random.between(1.9, 2.6);
        Voice v = crowdVoice(1207u + static_cast<std::uint32_t>(i) * 37u, random.between(200.0, 280.0), kEe, 2.0, 0.7);
        const auto pitch = v.pitch;
        const auto wander = v.level;
        // "Yeah!": the pitch rises and falls back while the vowel opens from ee to ah.
        v.pitch = [=](double t) { return pitch(t) * (1.0 + 0.35 * std::sin(kPi * std::min(1.0, t / length))); };
        v.level = [=](double t) { return wander(t) * swell(t, 0.05, 0.8, length); };
        v.formants = [=](double t, std::vector<Formant>& r)
        {
            const double u = std::min(1.0, t / 0.35);
            r[0].hz = 300.0 + 500.0 * u;
            r[1].hz = 2300.0 - 1100.0 * u;
            r[2].hz = 3000.0 - 500.0 * u;
        };
        v.breath = 0.25;
        take.addVoice(v, random.between(0.03, 0.2), length, random);
    }
    take.highPass(120.0);
    return oneShot(std::move(take), kPeakDb);
}

Recording murmur()
{
    Take take(kRate, 8.6);
    Random random(1208);
    talkers(take, 16, 1208u, random);
    take.highPass(90.0);
    take.lowPass(2500.0);
    return loop(std::move(take), 386400, kPeakDb);
}

Recording example()
{
    Take take(kRate, 271200L);
    rain(take, 1209u, 80.0);
    return oneShot(std::move(take), -6.0);
}

} // namespace plenwick

Recording claps()
{
    Take take(kRate, 172799L);
    Random random(1301);
    // Each clap is a little brighter than the one before, so a listener (or a test) can tell the sections apart.
    const std::array<double, 6> centres{1000.0, 1250.0, 1550.0, 1900.0, 2300.0, 2800.0};
    for (size_t k = 0; k < centres.size(); ++k)
    {
        const double c = centres[k];
        // The hand strikes 1.5 ms into its section and the sound is gone well before 0.2 s.
        take.addNoise([](double t) { return strike(t, 0.0004, 0.014); },
                      {{c, 1.0, 1.5}, {c * 2.1, 0.4, 2.0}, {380.0, 0.3, 3.0}}, 0.6 * static_cast<double>(k) + 0.0015,
                      0.2, random);
    }
    return asIs(std::move(take), kPeakDb);
}

Recording animalCall(int slot)
{
    struct Animal
    {
        double root;
        long frames;
        double q;
        std::array<double, 4> formants, gains;
        double breath;
    };
    // Root notes, lengths and formants of the eight animals (goat, horse, dog, cow, pig, cat, crow, donkey).
    static const std::array<Animal, 8> animals{{
        {58.9, 44160, 8.0, {700, 1400, 2600, 3400}, {1, 0.8, 0.55, 0.3}, 0.08},
        {69.7, 69600, 5.0, {280, 580, 1050, 1900}, {1, 0.9, 0.5, 0.25}, 0.1},
        {67.2, 23040, 9.0, {560, 1200, 2400, 3200}, {1, 0.8, 0.45, 0.22}, 0.12},
        {43.5, 88800, 6.5, {330, 720, 1900, 2800}, {1, 0.75, 0.3, 0.15}, 0.05},
        {71.2, 62400, 7.0, {270, 1100, 2300, 3300}, {1, 0.65, 0.5, 0.25}, 0.2},
        {68.4, 20640, 10.0, {620, 1900, 2750, 3500}, {1, 0.95, 0.55, 0.3}, 0.06},
        {80.0, 28800, 6.0, {900, 1500, 2500, 3400}, {1, 0.85, 0.55, 0.3}, 0.25},
        {64.5, 100800, 8.0, {600, 2100, 3000, 3600}, {1, 0.85, 0.5, 0.25}, 0.12},
    }};
    const Animal& a = animals[static_cast<size_t>(slot)];
    Take take(kRate, a.frames);
    Random random(1401u + static_cast<std::uint32_t>(slot));
    const double length = static_cast<double>(a.frames) / kRate;

    Voice v;
    // The pitch holds still: the pedal transposes the call from this root note to the played one.
    v.pitch = constant(midiToHz(a.root));
    for (size_t i = 0; i < 4; ++i)
        v.resonances.push_back({a.formants[i], a.gains[i], a.q});
    v.breath = a.breath;

    std::function<double(double)> gesture;
    switch (slot)
    {
    case 0: // goat: a bleating tremolo
        gesture = [](double t) { return 0.65 + 0.35 * std::sin(2.0 * kPi * 7.0 * t); };
        break;
    case 1: // horse: a whinny's trill, falling away
        gesture = [=](double t) { return (0.75 + 0.25 * std::sin(2.0 * kPi * 28.0 * t)) * (1.0 - 0.5 * t / length); };
        break;
    case 2: // dog: a bark that drops to a growl
        gesture = [](double t) { return 0.3 + 0.7 * std::exp(-t / 0.12); };
        break;
    case 3: // cow: a moo that swells
        gesture = [](double t) { return 0.45 + 0.55 * std::min(1.0, t / 0.35); };
        break;
    case 4: // pig: grunts nine times a second
        gesture = [](double t) { return 0.4 + 0.6 * std::pow(0.5 + 0.5 * std::cos(2.0 * kPi * 9.0 * t), 2.0); };
        break;
    case 5: // cat: a mew whose mouth opens and closes
        v.formants = [=](double t, std::vector<Formant>& r)
        {
            const double open = 0.75 + 0.45 * std::sin(kPi * std::min(1.0, t / length));
            for (size_t i = 0; i < 4; ++i)
                r[i].hz = a.formants[i] * open;
        };
        gesture = constant(1.0);
        break;
    case 6: // crow: caws four times a second
        gesture = [](double t) { return 0.45 + 0.55 * std::exp(-std::fmod(t, 0.25) / 0.08); };
        break;
    default: // donkey: hee-haw, the mouth switching between two shapes every half second
        v.formants = [](double t, std::vector<Formant>& r)
        {
            const double u = 0.5 - 0.5 * std::cos(2.0 * kPi * t);
            const std::array<double, 4> hee{600, 2100, 3000, 3600}, haw{720, 1150, 2400, 3200};
            for (size_t i = 0; i < 4; ++i)
                r[i].hz = hee[i] + (haw[i] - hee[i]) * u;
        };
        gesture = constant(1.0);
        break;
    }
    // Sounding within 5 ms of the start; the last 20 ms fade out (reverse playback starts there).
    v.level = [=](double t)
    {
        const double tail = std::sin(0.5 * kPi * std::min(1.0, std::max(0.0, length - t) / 0.02));
        return gesture(t) * std::min(1.0, t / 0.005) * tail * tail;
    };
    take.addVoice(v, 0.0, length, random);
    return asIs(std::move(take), -3.0);
}

Recording venueSound(int index)
{
    Random random(1501u + static_cast<std::uint32_t>(index));
    switch (index)
    {
    case 0: // glasses: clinks all through
    {
        Take take(kRate, 13.35);
        scatter(random, 0.05, 13.2, 0.25, 0.9,
                [&](double t) { clink(take, t, random.between(1800.0, 3200.0), random.between(0.4, 1.0), 0.06); });
        return oneShot(std::move(take), kPeakDb);
    }
    case 1: // door: creaks and thuds all through
    {
        Take take(kRate, 6.53);
        bool creak = true;
        scatter(random, 0.05, 6.2, 0.6, 1.2,
                [&](double t)
                {
                    if (creak)
                    {
                        const double length = random.between(0.5, 0.9);
                        const Wander hz(static_cast<std::uint32_t>(t * 1000.0), 8.0, 80.0, 220.0);
                        Voice v;
                        v.pitch = [=](double u) { return hz.at(u); };
                        v.level = [=](double u) { return 0.6 * swell(u, 0.08, 0.15, length); };
                        v.breath = 0.3;
                        v.resonances = {{450, 1.0, 3.0}, {1100, 0.6, 4.0}};
                        take.addVoice(v, t, length, random);
                    }
                    else
                    {
                        take.addNoise([](double u) { return 3.0 * strike(u, 0.002, 0.06); }, {{90.0, 1.0, 1.5}}, t, 0.4,
                                      random);
                    }
                    creak = !creak;
                });
        return oneShot(std::move(take), kPeakDb);
    }
    case 2: // cough: fits of coughing all through
    {
        Take take(kRate, 3.53);
        scatter(random, 0.05, 3.2, 0.35, 0.8,
                [&](double t)
                {
                    take.addNoise([](double u) { return strike(u, 0.01, 0.09); }, {{700, 1.0, 1.8}, {1600, 0.5, 2.5}},
                                  t, 0.3, random);
                    Voice v;
                    v.pitch = constant(random.between(120.0, 160.0));
                    v.level = [](double u) { return 0.3 * strike(u, 0.01, 0.07); };
                    v.resonances = kAh;
                    take.addVoice(v, t, 0.25, random);
                });
        return oneShot(std::move(take), kPeakDb);
    }
    case 3: // bottle: set down on the bar, the glass ringing
    {
        Take take(kRate, 1.65);
        take.addNoise([](double u) { return 2.0 * strike(u, 0.001, 0.03); }, {{250.0, 1.0, 2.0}}, 0.08, 0.3, random);
        take.addPartials({{650, 0.5, 0.3}, {1730, 0.25, 0.2}, {3100, 0.12, 0.12}}, 0.08, 1.5);
        return oneShot(std::move(take), kPeakDb);
    }
    case 4: // vomit: a gurgling retch and a splash
    {
        Take take(kRate, 2.85);
        const Wander hz(41u, 6.0, 70.0, 140.0), gurgle(42u, 12.0, 0.0, 1.0);
        Voice v;
        v.pitch = [=](double t) { return hz.at(t); };
        v.level = [=](double t) { return gurgle.at(t) * swell(t, 0.15, 0.3, 1.7); };
        v.breath = 0.5;
        v.resonances = {{350, 1.0, 4.0}, {900, 0.5, 3.0}};
        take.addVoice(v, 0.1, 1.7, random);
        take.addNoise([](double u) { return 0.5 * strike(u, 0.005, 0.25); }, {{1500.0, 1.0, 1.0}}, 1.9, 0.9, random);
        return oneShot(std::move(take), kPeakDb);
    }
    case 5: // burp
    {
        Take take(kRate, 0.74);
        Voice v;
        v.pitch = [](double t) { return 85.0 - 20.0 * t; };
        v.level = [](double t) { return swell(t, 0.03, 0.2, 0.65); };
        v.breath = 0.25;
        v.resonances = {{400, 1.0, 5.0}, {1100, 0.4, 5.0}};
        take.addVoice(v, 0.04, 0.65, random);
        return oneShot(std::move(take), kPeakDb);
    }
    case 6: // freebird: a two-syllable shout from the crowd
    {
        Take take(kRate, 1.3);
        Voice free;
        free.pitch = [](double t) { return 260.0 + 80.0 * t; };
        free.level = [](double t) { return swell(t, 0.04, 0.1, 0.5); };
        free.breath = 0.15;
        free.resonances = kEe;
        take.addVoice(free, 0.05, 0.5, random);
        Voice bird;
        bird.pitch = [](double t) { return 300.0 - 140.0 * t; };
        bird.level = [](double t) { return swell(t, 0.04, 0.2, 0.55); };
        bird.breath = 0.15;
        bird.resonances = {{500, 1.0, 6}, {1350, 0.6, 7}, {1700, 0.4, 7}};
        take.addVoice(bird, 0.62, 0.55, random);
        return oneShot(std::move(take), kPeakDb);
    }
    case 7: // toilet: a flush and the cistern filling
    {
        Take take(kRate, 7.4);
        take.addNoise([](double t) { return swell(t, 0.3, 3.0, 6.6); }, {{400, 1.0, 0.7}, {900, 0.6, 1.0}}, 0.3, 6.6,
                      random);
        take.addNoise([](double t) { return 0.15 * swell(t, 0.5, 0.5, 2.8); }, {{3000, 1.0, 1.0}}, 4.3, 2.8, random);
        take.lowPass(1500.0);
        return oneShot(std::move(take), kPeakDb);
    }
    case 8: // phone_buzz: a phone vibrating on the table, three times
    {
        Take take(kRate, 3.0);
        for (int i = 0; i < 3; ++i)
        {
            Voice v;
            v.pitch = constant(160.0);
            v.level = [](double t) { return swell(t, 0.01, 0.01, 0.7); };
            v.resonances = {{160, 1.0, 2.0}, {320, 0.5, 3.0}, {2200, 0.2, 1.0}};
            take.addVoice(v, 0.15 + i, 0.7, random);
        }
        return oneShot(std::move(take), kPeakDb);
    }
    case 9: // phone_ring: two rings of a trilling bell
    {
        Take take(kRate, 4.2);
        for (int i = 0; i < 2; ++i)
        {
            Voice v;
            v.pitch = [](double t) { return std::sin(2.0 * kPi * 20.0 * t) > 0.0 ? 1300.0 : 1600.0; };
            v.level = [](double t) { return swell(t, 0.01, 0.02, 1.6); };
            v.resonances = {{1450, 1.0, 3.0}, {2900, 0.3, 4.0}};
            take.addVoice(v, 0.1 + 2.1 * i, 1.6, random);
        }
        return oneShot(std::move(take), kPeakDb);
    }
    case 10: // harley: a motorcycle idling, revving and riding off
    {
        Take take(kRate, 8.2);
        const Wander idle(101u, 2.0, 28.0, 36.0);
        Voice v;
        v.pitch = [=](double t)
        { return idle.at(t) + 30.0 * swell(t - 2.5, 0.6, 1.2, 2.5) + 12.0 * std::max(0.0, t - 6.0); };
        v.level = [](double t) { return swell(t, 1.0, 2.0, 8.0); };
        v.breath = 0.35;
        v.resonances = {{120, 1.0, 2.0}, {350, 0.6, 2.0}, {900, 0.2, 2.0}};
        take.addVoice(v, 0.1, 8.0, random);
        take.lowPass(1500.0);
        return oneShot(std::move(take), kPeakDb);
    }
    case 11: // dog: one dog barking outside
    {
        Take take(kRate, 2.5);
        for (const double t : {0.1, 0.55, 1.0, 1.7})
            bark(take, t, 420.0, 1.0, random);
        return oneShot(std::move(take), kPeakDb);
    }
    case 12: // zapper: an insect meeting the bug zapper
    {
        Take take(kRate, 0.6);
        Voice hum;
        hum.pitch = constant(120.0);
        hum.level = [](double t) { return 0.15 * swell(t, 0.02, 0.05, 0.55); };
        hum.resonances = {{120, 1.0, 2.0}, {240, 0.5, 3.0}};
        take.addVoice(hum, 0.02, 0.55, random);
        scatter(random, 0.06, 0.45, 0.01, 0.06,
                [&](double t)
                {
                    take.addNoise([](double u) { return 2.0 * strike(u, 0.0005, 0.01); },
                                  {{4000, 1.0, 1.5}, {7000, 0.5, 2.0}}, t, 0.06, random);
                });
        return oneShot(std::move(take), kPeakDb);
    }
    case 13: // thunder: a crack and a long rumble, all below 200 Hz but the crack
    {
        Take take(kRate, 20.9);
        const Wander roll(131u, 3.0, 0.4, 1.0);
        take.addNoise([=](double t) { return strike(t, 0.8, 6.0) * roll.at(t); },
                      {{45, 1.0, 0.8}, {90, 0.8, 1.0}, {150, 0.4, 1.2}}, 0.8, 20.0, random);
        take.lowPass(300.0);
        take.addNoise([](double t) { return 0.08 * strike(t, 0.01, 0.3); }, {{1500.0, 1.0, 0.6}}, 1.0, 1.5, random);
        return oneShot(std::move(take), kPeakDb);
    }
    case 14: // pans: metal pans clanging all through
    {
        Take take(kRate, 9.0);
        scatter(random, 0.05, 8.7, 0.5, 1.3,
                [&](double t)
                {
                    const double hz = random.between(300.0, 600.0);
                    const double decay = random.between(0.4, 1.0);
                    take.addPartials({{hz, 0.6, decay},
                                      {hz * 1.47, 0.5, 0.8 * decay},
                                      {hz * 2.09, 0.4, 0.6 * decay},
                                      {hz * 2.56, 0.3, 0.5 * decay},
                                      {hz * 3.9, 0.2, 0.3 * decay}},
                                     t, 4.0 * decay);
                });
        return oneShot(std::move(take), kPeakDb);
    }
    case 15: // dishes: plates and cutlery clattering all through
    {
        Take take(kRate, 8.0);
        scatter(random, 0.05, 7.8, 0.05, 0.3,
                [&](double t)
                {
                    const double hz = random.between(2500.0, 5000.0);
                    take.addPartials(
                        {{hz, random.between(0.2, 0.6), random.between(0.02, 0.06)}, {hz * 2.3, 0.15, 0.02}}, t, 0.3);
                });
        return oneShot(std::move(take), kPeakDb);
    }
    case 16: // bell: the bar's bell, a few partials near 1 kHz
    {
        Take take(kRate, 2.0);
        take.addPartials({{520, 0.25, 0.9}, {1000, 1.0, 0.8}, {1210, 0.5, 0.6}, {1630, 0.35, 0.4}, {2400, 0.15, 0.3}},
                         0.02, 1.95);
        return oneShot(std::move(take), kPeakDb);
    }
    case 17: // chair: chairs scraping the floor all through
    {
        Take take(kRate, 8.0);
        scatter(random, 0.05, 7.6, 0.6, 1.4,
                [&](double t)
                {
                    const double length = random.between(0.3, 0.9);
                    const Wander hz(static_cast<std::uint32_t>(t * 1000.0) + 7u, 15.0, 90.0, 260.0);
                    Voice v;
                    v.pitch = [=](double u) { return hz.at(u); };
                    v.level = [=](double u) { return swell(u, 0.05, 0.1, length); };
                    v.breath = 0.5;
                    v.resonances = {{600, 1.0, 3.0}, {1400, 0.6, 4.0}};
                    take.addVoice(v, t, length, random);
                });
        return oneShot(std::move(take), kPeakDb);
    }
    case 18: // dogs: a few dogs barking in the distance all through
    {
        Take take(kRate, 17.0);
        const std::array<double, 3> voices{360.0, 470.0, 560.0};
        scatter(random, 0.05, 16.6, 0.25, 0.8,
                [&](double t)
                { bark(take, t, voices[static_cast<size_t>(random.unit() * 3.0)], random.between(0.4, 1.0), random); });
        take.lowPass(3000.0);
        return oneShot(std::move(take), kPeakDb);
    }
    case 19: // growl: a big dog growling in phrases
    {
        Take take(kRate, 20.92);
        scatter(random, 0.1, 19.0, 2.5, 6.0,
                [&](double t)
                {
                    const double length = random.between(2.0, 4.5);
                    const Wander hz(static_cast<std::uint32_t>(t * 100.0), 3.0, 60.0, 95.0);
                    const Wander rumble(static_cast<std::uint32_t>(t * 100.0) + 1u, 4.0, 0.2, 1.0);
                    Voice v;
                    v.pitch = [=](double u) { return hz.at(u); };
                    v.level = [=](double u) { return rumble.at(u) * swell(u, 0.3, 0.6, length); };
                    v.breath = 0.45;
                    v.resonances = {{380, 1.0, 4.0}, {900, 0.5, 5.0}};
                    take.addVoice(v, t, length, random);
                });
        return oneShot(std::move(take), kPeakDb);
    }
    case 20: // siren: a siren passing by
    {
        Take take(kRate, 12.5);
        Voice v;
        v.pitch = [](double t) { return 700.0 + 500.0 * (0.5 - 0.5 * std::cos(2.0 * kPi * t / 3.2)); };
        v.level = [](double t) { return swell(t, 2.0, 3.0, 12.3); };
        v.resonances = {{1000, 1.0, 1.0}};
        take.addVoice(v, 0.1, 12.3, random);
        return oneShot(std::move(take), kPeakDb);
    }
    case 21: // crickets: five crickets chirping (a loop)
    {
        Take take(kRate, 6.6);
        for (int c = 0; c < 5; ++c)
        {
            const double hz = random.between(4000.0, 5200.0);
            const double loud = random.between(0.4, 1.0);
            const double period = random.between(0.35, 0.55);
            const double offset = random.unit() * period;
            Voice v;
            v.pitch = constant(hz);
            v.level = [=](double t)
            {
                // A chirp of four 15 ms pulses at the start of each period.
                const double inChirp = std::fmod(t + offset, period);
                if (inChirp > 0.1)
                    return 0.0;
                return loud * std::pow(std::sin(kPi * std::fmod(inChirp, 0.025) / 0.025), 2.0);
            };
            v.resonances = {{hz, 1.0, 12.0}};
            take.addVoice(v, 0.0, 6.6, random);
        }
        take.addNoise(constant(0.02), {{800, 1.0, 0.7}}, 0.0, 6.6, random);
        return loop(std::move(take), std::lround(6.05 * kRate), kPeakDb);
    }
    case 22: // rain: steady rain outside (a loop)
    {
        Take take(kRate, 6.6);
        rain(take, 1523u, 120.0);
        return loop(std::move(take), std::lround(6.05 * kRate), kPeakDb);
    }
    default: // murmur: the crowd talking, at 24 kHz (a loop)
    {
        Take take(24000, 24.6);
        talkers(take, 18, 1524u, random);
        take.highPass(90.0);
        take.lowPass(2500.0);
        return loop(std::move(take), 24 * 24000, kPeakDb);
    }
    }
}

} // namespace tolvane::samplegen
