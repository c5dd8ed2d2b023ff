"""Pictures of brimvane's models, fits and searches (the brimvane-plot command).

The modules that compute (spectra, residuals, estimation, ranking, demes,
geometry) use numpy alone, so that their numbers can be checked without a
display; the draw_* modules turn those numbers into matplotlib figures."""
