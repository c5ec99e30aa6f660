#pragma once

namespace tolvane::test
{

/** Changes one field of an engine's record and hands the record over, as a block whose knob moved would: the
    other fields stay as the engine last received them. `Engine` shows its record as `params()`. */
template <typename Engine, typename Field, typename Value>
void tweak(Engine& engine, Field Engine::Params::*field, Value value)
{
    typename Engine::Params record = engine.params();
    record.*field = static_cast<Field>(value);
    engine.setParams(record);
}

} // namespace tolvane::test
