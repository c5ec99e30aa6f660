// The face comes with its own drawing; until then the processor shows the framework's generic editor.
