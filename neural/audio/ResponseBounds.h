#pragma once

#include <cstddef>
#include <cstdint>

namespace neural
{

/** Sample rates an impulse response file may state. Its length is capped in seconds, so the frames it may hold
    grow with its rate: a header stating a wild rate would let a tiny file claim gigabytes of samples. Below
    8 kHz a cabinet holds hardly any of a guitar's band. */
inline constexpr double kLowestResponseRate = 8000.0;
inline constexpr double kHighestResponseRate = 768000.0;

/** What a file's header says about an impulse response, judged before any sample is read. */
enum class ResponseHeaderCheck
{
    accepted,
    /** The header states no frames. */
    empty,
    /** The rate is not a number from kLowestResponseRate to kHighestResponseRate. */
    rateOutOfRange,
    /** More frames than `maxSeconds` at the stated rate (exactly that long is accepted). */
    tooLong
};

/** Judges the frame count and rate an impulse response's header states against a length cap of `maxSeconds`,
    so that a file is refused from its header before memory is taken for its samples. Every impulse-response
    reader (the amp's cabinets, a pedal's own cabinet file) asks this first. */
ResponseHeaderCheck checkResponseHeader(double sampleRate, std::uint64_t frames, double maxSeconds) noexcept;

/** The most frames a response of `maxSeconds` at `sampleRate` may hold (the cap checkResponseHeader applies); 0
    for a rate outside the accepted range. */
std::size_t responseFrameCap(double sampleRate, double maxSeconds) noexcept;

} // namespace neural
