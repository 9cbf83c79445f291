-- The administrator's part of the PostgreSQL example: the role fvn27-host connects as. Run once
-- on the server by a role that may create roles (the tables' owner usually may not), before the
-- owner loads postgresql.sql:
--   psql -v ON_ERROR_STOP=1 -f postgresql-admin.sql postgresql://postgres@host/db
-- The role may log in and do nothing else until the owner grants it the views.
DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'fvn27_lector') THEN
    CREATE ROLE fvn27_lector LOGIN;
  END IF;
END
$$;

-- How it proves who it is is the server's pg_hba.conf, not this file:
--  - a password (scram-sha-256): set it afterwards in psql with
--      \password fvn27_lector
--    which sends the server only its hash, so it stands in no file, shell history or server
--    log; fvn27-host then reads it from a password file (passfile= in its URL, or ~/.pgpass);
--  - peer, for fvn27-host on the server's machine run by a system user of that name:
--      local  contab  fvn27_lector  peer
--  - a client certificate whose common name is fvn27_lector:
--      hostssl  contab  fvn27_lector  0.0.0.0/0  cert
