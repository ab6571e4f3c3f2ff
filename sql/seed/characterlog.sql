-- The log database starts empty.
SELECT 1;
