#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace tolvane::pedal
{

/** What kind of control a parameter is. */
enum class ParamKind
{
    knob,   ///< a float within `minimum`..`maximum` in steps of `step`
    choice, ///< an index into `choices`
    toggle  ///< off (0) or on (1)
};

/** How a knob's value reads as text on the face (its typed entry and readout). */
enum class ValueText
{
    percent, ///< round(value x 100) of a 0..1 knob
    whole,   ///< the value rounded to a whole number
    twoDecimals,
    decibels ///< one decimal and " dB" ("0 dB" within 0.05 of 0), with the unit label "dB"
};

/** One parameter of a pedal, declared once: the layout, the block's values, the programs, the user presets and
    the face's bindings are all derived from a table of these. Values are in the parameter's own units (a knob's
    value, a choice's index, 0 or 1 for a toggle). */
struct ParamSpec
{
    static constexpr std::size_t kMaxChoices = 12;
    /** A knob's usual match tolerance: two steps of 0.001 on a 0..1 knob. */
    static constexpr float kMatchTolerance = 0.002f;

    std::string_view id;
    std::string_view name;
    ParamKind kind = ParamKind::knob;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.001f;
    std::array<std::string_view, kMaxChoices> choices{};
    std::size_t choiceCount = 0;
    float defaultValue = 0.0f;
    ValueText text = ValueText::percent;
    bool inUserPresets = true;   ///< stored in the user presets (and compared when a preset is matched)
    float presetFallback = 0.0f; ///< what a user preset without this value reads as
    /** Compared when the preset bar looks for the preset the controls match (a stored value no control holds is
        kept, written back and never compared). */
    bool matched = true;
    /** How far a knob may be from a preset's value and still match it, as a share of its range (choices and
        switches match exactly). */
    float matchTolerance = kMatchTolerance;
    /** The parameter's version hint in the host's parameter tree (1 for every parameter the pedals have had
        from the start). */
    int version = 1;
    /** The pedal's own text of a knob's or toggle's value in the parameter tree (host and accessibility),
        written into `buffer` of `size` bytes; called with `formatIndex`. None: the tree's usual text. */
    void (*formatter)(int formatIndex, float value, char* buffer, std::size_t size) = nullptr;
    int formatIndex = 0;
    /** The position of the enumerator the row is keyed by (`keyedInOrder` checks it); -1: not keyed. */
    int key = -1;

    /** A copy with another range and step. */
    constexpr ParamSpec range(float lo, float hi, float stepSize = 0.0f) const
    {
        return with(&ParamSpec::minimum, lo).with(&ParamSpec::maximum, hi).with(&ParamSpec::step, stepSize);
    }
    /** A copy whose user presets read `value` when they lack it (the default otherwise). */
    constexpr ParamSpec fallback(float value) const { return with(&ParamSpec::presetFallback, value); }
    /** A copy that user presets neither store nor compare. */
    constexpr ParamSpec notInPresets() const { return with(&ParamSpec::inUserPresets, false); }
    /** A copy that user presets store but the match never compares. */
    constexpr ParamSpec notMatched() const { return with(&ParamSpec::matched, false); }
    /** A copy whose knob matches a preset's value within `share` of its range. */
    constexpr ParamSpec matchWithin(float share) const { return with(&ParamSpec::matchTolerance, share); }
    /** A copy with another version hint in the parameter tree. */
    constexpr ParamSpec since(int versionHint) const { return with(&ParamSpec::version, versionHint); }
    /** A copy whose text in the parameter tree comes from `format`, called with `index`. */
    constexpr ParamSpec textBy(void (*format)(int, float, char*, std::size_t), int index = 0) const
    {
        ParamSpec p = *this;
        p.formatter = format;
        p.formatIndex = index;
        return p;
    }
    /** A copy whose value text is `form`. */
    constexpr ParamSpec shownAs(ValueText form) const { return with(&ParamSpec::text, form); }
    /** A copy with one field set. */
    template <typename Field>
    constexpr ParamSpec with(Field ParamSpec::*field, Field value) const
    {
        ParamSpec p = *this;
        p.*field = value;
        return p;
    }

    /** The highest value the parameter takes, in its own units. */
    constexpr float top() const noexcept
    {
        return kind == ParamKind::knob ? maximum
                                       : (kind == ParamKind::toggle ? 1.0f : static_cast<float>(choiceCount) - 1.0f);
    }
    /** The lowest. */
    constexpr float bottom() const noexcept { return kind == ParamKind::knob ? minimum : 0.0f; }
};

/** A knob from 0 to 1 in steps of 0.001, shown in per cent. */
constexpr ParamSpec knob(std::string_view id, std::string_view name, float defaultValue)
{
    ParamSpec p;
    p.id = id;
    p.name = name;
    p.kind = ParamKind::knob;
    p.defaultValue = defaultValue;
    p.presetFallback = defaultValue;
    return p;
}

/** A choice among `items` (at most `ParamSpec::kMaxChoices`), starting on `defaultIndex`. */
template <typename... Items>
constexpr ParamSpec choice(std::string_view id, std::string_view name, int defaultIndex, Items... items)
{
    static_assert(sizeof...(Items) >= 1 && sizeof...(Items) <= ParamSpec::kMaxChoices);
    ParamSpec p;
    p.id = id;
    p.name = name;
    p.kind = ParamKind::choice;
    p.choices = {std::string_view(items)...};
    p.choiceCount = sizeof...(Items);
    p.minimum = 0.0f;
    p.maximum = static_cast<float>(sizeof...(Items) - 1);
    p.step = 1.0f;
    p.defaultValue = static_cast<float>(defaultIndex);
    p.presetFallback = p.defaultValue;
    p.text = ValueText::whole;
    return p;
}

/** An on/off switch. */
constexpr ParamSpec toggle(std::string_view id, std::string_view name, bool on)
{
    ParamSpec p;
    p.id = id;
    p.name = name;
    p.kind = ParamKind::toggle;
    p.maximum = 1.0f;
    p.step = 1.0f;
    p.defaultValue = on ? 1.0f : 0.0f;
    p.presetFallback = p.defaultValue;
    p.text = ValueText::whole;
    return p;
}

/** A pedal's parameter enum (its enumerators name the table's rows, in order, and end with `count`). */
template <typename E>
concept ParamEnum = std::is_enum_v<E>;

/** A row keyed by enumerator `p` of the pedal's parameter enum. */
template <ParamEnum Enum>
constexpr ParamSpec knob(Enum p, std::string_view id, std::string_view name, float defaultValue)
{
    return knob(id, name, defaultValue).with(&ParamSpec::key, static_cast<int>(p));
}

template <ParamEnum Enum, typename... Items>
constexpr ParamSpec choice(Enum p, std::string_view id, std::string_view name, int defaultIndex, Items... items)
{
    return choice(id, name, defaultIndex, items...).with(&ParamSpec::key, static_cast<int>(p));
}

template <ParamEnum Enum>
constexpr ParamSpec toggle(Enum p, std::string_view id, std::string_view name, bool on)
{
    return toggle(id, name, on).with(&ParamSpec::key, static_cast<int>(p));
}

/** A pedal's parameters, in tree order. */
using ParamList = std::span<const ParamSpec>;

/** The table's position of enumerator `p`: a pedal's enum lists its parameters in table order. */
template <typename Enum>
constexpr std::size_t at(Enum p) noexcept
{
    return static_cast<std::size_t>(p);
}

/** A pedal's enum `Param` (with a last enumerator `count`) finds its table through `tableOf(Param)`, declared
    beside the table in the enum's namespace; the shell's calls that name a parameter by its enumerator look
    its id up there. */
template <typename Enum>
constexpr ParamList paramsOf() noexcept
{
    return tableOf(Enum{});
}

/** The id of enumerator `p`. */
template <ParamEnum Enum>
constexpr std::string_view idOf(Enum p) noexcept
{
    return paramsOf<Enum>()[at(p)].id;
}

/** The row of enumerator `p`. */
template <ParamEnum Enum>
constexpr const ParamSpec& specOf(Enum p) noexcept
{
    return paramsOf<Enum>()[at(p)];
}

/** The ids of `params`, in their order, as C texts (a table's ids are written as string literals, so each ends
    in a nul). */
template <typename Enum, std::size_t N>
constexpr std::array<const char*, N> idsOf(const std::array<Enum, N>& params) noexcept
{
    std::array<const char*, N> ids{};
    for (std::size_t i = 0; i < N; ++i)
        ids[i] = idOf(params[i]).data();
    return ids;
}

/** Whether the table of `Enum` has one row for each enumerator before `count`, each keyed by its own, in
    enum order (so every enumerator appears once and names the row at its position). Pedals check theirs with
    a `static_assert`. */
template <typename Enum>
constexpr bool keyedInOrder() noexcept
{
    const ParamList params = paramsOf<Enum>();
    if (params.size() != at(Enum::count))
        return false;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].key != static_cast<int>(i))
            return false;
    return true;
}

/** Whether a table is well formed: ids present and unique, every default and fallback inside its range, ranges
    not empty. Pedals check theirs with a `static_assert`. */
constexpr bool wellFormed(ParamList params)
{
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const ParamSpec& p = params[i];
        if (p.id.empty() || p.name.empty() || !(p.bottom() <= p.top()))
            return false;
        if (p.kind == ParamKind::choice && p.choiceCount == 0)
            return false;
        const auto inside = [&p](float v) { return v >= p.bottom() && v <= p.top(); };
        if (!inside(p.defaultValue) || !inside(p.presetFallback))
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (params[j].id == p.id)
                return false;
    }
    return true;
}

/** The position of the parameter named `id`, or `params.size()` when there is none. */
constexpr std::size_t indexOf(ParamList params, std::string_view id)
{
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].id == id)
            return i;
    return params.size();
}

/** One factory program: its name and one value per column of its sheet, in the parameters' own units. */
template <std::size_t Columns>
struct ProgramRow
{
    std::string_view name;
    std::array<float, Columns> values;
};

/** A pedal's factory programs: the parameters they set (by enum, so a column cannot name a parameter the table
    lacks), in the order they are written, and the rows in program order. */
template <typename Enum, std::size_t Columns, std::size_t Rows>
struct ProgramSheet
{
    std::array<Enum, Columns> columns;
    std::array<ProgramRow<Columns>, Rows> rows;

    /** Whether every column is a parameter of `params` other than "bypass" (a program never switches the
        pedal), no column repeats, and every value lies in its parameter's range (a choice's value is one of
        its indices). Pedals check theirs with a `static_assert`. */
    constexpr bool fits(ParamList params) const
    {
        for (std::size_t c = 0; c < Columns; ++c)
        {
            const std::size_t i = at(columns[c]);
            if (i >= params.size() || params[i].id == "bypass")
                return false;
            for (std::size_t d = 0; d < c; ++d)
                if (columns[d] == columns[c])
                    return false;
            for (const auto& row : rows)
            {
                const float v = row.values[c];
                if (!(v >= params[i].bottom() && v <= params[i].top()))
                    return false;
                if (params[i].kind != ParamKind::knob && v != static_cast<float>(static_cast<int>(v)))
                    return false;
            }
        }
        return true;
    }
};

} // namespace tolvane::pedal
