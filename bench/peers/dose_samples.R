#!/usr/bin/env Rscript
# The peer of `orbela-calc dose --samples` as an R programmer would write it, vectorised: the
# count's exact (Garwood) 95 % limits as gamma quantiles computed once per distinct count, put on
# the Count's grid of means 0.001 apart up to 300 aberrations (the lower limit at the nearest grid
# point, the upper at the grid point above), the yield and its limits per cell, the dose of each on
# the curve c + b D + a D^2. Writes the same columns as orbela-calc.
#
#   Rscript dose_samples.R SAMPLES.csv C B A > doses.csv
#   Rscript dose_samples.R SAMPLES.csv C B A --check ORBELA.csv   # agreement, nothing timed
args <- commandArgs(trailingOnly = TRUE)
cc <- as.numeric(args[2]); b <- as.numeric(args[3]); a <- as.numeric(args[4])
s <- scan(args[1], what = list("", 0L, 0L), sep = ",", skip = 1, quiet = TRUE, flush = TRUE)
name <- s[[1]]; x <- s[[2]]; n <- s[[3]]

counts <- unique(x)
lower <- ifelse(counts == 0, 0, qgamma(0.025, counts))
upper <- qgamma(0.975, counts + 1)
grid <- counts <= 300
lower[grid] <- round(lower[grid], 3)
upper[grid] <- ceiling(upper[grid] * 1000 - 1e-7) / 1000
at <- match(x, counts)
countLcl <- lower[at]; countUcl <- upper[at]

doseOf <- function(y) {
  d <- (-b + sqrt(b * b - 4 * a * (cc - y))) / (2 * a)
  pmax(d, 0)
}
yield <- x / n
dose <- doseOf(yield); doseLcl <- doseOf(countLcl / n); doseUcl <- doseOf(countUcl / n)

check <- match("--check", args)
if (is.na(check)) {
  out <- paste(name, x, n, sprintf("%.4f", yield), format(countLcl, digits = 15, trim = TRUE),
               format(countUcl, digits = 15, trim = TRUE), sprintf("%.4f", dose),
               sprintf("%.4f", doseLcl), sprintf("%.4f", doseUcl), "", sep = ",")
  writeLines(c("sample,aberrations,cells,yield,count_lcl,count_ucl,dose,dose_lcl,dose_ucl,error",
               out))
  quit(status = 0)
}

# Agreement: the count's limits (15 significant digits in ORBELA's output) to 1e-6 relative; the
# yield and the doses, which ORBELA shows with 4 decimals, to that rounding and 1e-6 relative.
o <- read.csv(args[check + 1], colClasses = "character")
stopifnot(nrow(o) == length(x), all(o$sample == name))
ok <- o$error == ""
relative <- function(mine, theirs) abs(mine - theirs) / pmax(abs(theirs), 1e-300)
shown <- function(mine, theirs) abs(mine - theirs) <= 0.5e-4 * (1 + 1e-9) + 1e-6 * abs(theirs)
bad <- c(
  count_lcl = sum(relative(countLcl[ok], as.numeric(o$count_lcl[ok])) > 1e-6),
  count_ucl = sum(relative(countUcl[ok], as.numeric(o$count_ucl[ok])) > 1e-6),
  yield = sum(!shown(yield[ok], as.numeric(o$yield[ok]))),
  dose = sum(!shown(dose[ok], as.numeric(o$dose[ok]))),
  dose_lcl = sum(!shown(doseLcl[ok], as.numeric(o$dose_lcl[ok]))),
  dose_ucl = sum(!shown(doseUcl[ok], as.numeric(o$dose_ucl[ok]))))
cat(sprintf("%d rows compared (%d with an error in ORBELA's output left out)\n", sum(ok), sum(!ok)))
print(bad)
quit(status = if (all(bad == 0)) 0 else 1)
