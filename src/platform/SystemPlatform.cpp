// Filled in by the system platform work.
