-- Gives an office's PostgreSQL database the clerks' role: it can read and change the employee
-- table and nothing else. Run it as the database's owner once the records are loaded (the table
-- must exist), with the role's password in the variable clerk_password:
--
--   psql -d trq05 -v clerk_password='…' -f /usr/share/trq05/postgresql-setup.sql
--
-- The grants name the database psql is connected to. The clerks connect as trq05_clerk, never
-- as a superuser (the program warns when it is connected as one).

\set ON_ERROR_STOP on
\if :{?clerk_password}
\else
DO $$ BEGIN RAISE EXCEPTION 'no password for the clerks'' role: psql -v clerk_password=... -f postgresql-setup.sql'; END $$;
\endif

BEGIN;
CREATE ROLE trq05_clerk LOGIN PASSWORD :'clerk_password';
-- Only the roles granted it may connect to this database.
REVOKE CONNECT ON DATABASE :"DBNAME" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"DBNAME" TO trq05_clerk;
GRANT USAGE ON SCHEMA public TO trq05_clerk;
GRANT SELECT, UPDATE ON t_05_baseinfo_old TO trq05_clerk;
COMMIT;
