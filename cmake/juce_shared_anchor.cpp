// juce_shared is made of JUCE's module sources alone; this empty unit gives the library a file of its own.
