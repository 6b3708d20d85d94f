// Filled in by the desktop platform work.
