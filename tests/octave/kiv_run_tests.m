function status = kiv_run_tests (name)
  % Runs the %!test blocks of one test file and prints a closing line
  % "N passed, N failed"; returns 0 when every block passed.
  [passed, total] = test (name, "quiet", stdout);
  printf ("%s: %d passed, %d failed\n", name, passed, total - passed);
  status = double (total == 0 || passed != total);
end
