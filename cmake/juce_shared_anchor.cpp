// An empty unit: gives a library whose sources are all added later (tolvane_framework) a file of its own.
