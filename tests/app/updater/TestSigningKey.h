// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

// An Ed25519 key pair made at run time, for signing bundles in tests.
class TestSigningKey {
public:
    // Key generation returns null on failure and nothing is thrown here, so check isValid() before
    // using the key.
    TestSigningKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free)
    {
    }

    bool isValid() const { return m_key != nullptr; }

    QByteArray publicPem() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), m_key.get());
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        // `data` points into the BIO's own memory, so the bytes are copied out before the BIO is
        // freed on return.
        return QByteArray(data, size);
    }

    // The 64-byte signature of `message`; empty on failure.
    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // In and out: EVP_DigestSign reads the room in the buffer from it. An Ed25519 signature is
        // exactly 64 bytes.
        size_t size = 64;
        QByteArray signature(64, '\0');
        // Ed25519 takes no separate digest, hence the null type, and signs the whole message in
        // one call.
        if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(message.constData()), static_cast<size_t>(message.size()))
                != 1)
            return {};
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};
